/*
 * Windows entry point: arms the fault guard, starts the app, runs its message loop, then shuts
 * down.
 */
#include <windows.h>

#include "shell/AppStartup.h"
#include "shell/FaultGuard.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int showCommand)
{
    EndProcessOnFatalFaults();
    StartUp(instance, commandLine, showCommand);
    RunMessageLoop();
    ShutDown();
    return 0;
}
