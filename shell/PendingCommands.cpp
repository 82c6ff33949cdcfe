/*
 * Empty definition of the standard window's save command, so invoking it does nothing.
 */
#include "shell/PendingCommands.h"

void SaveStandardImage() {}
