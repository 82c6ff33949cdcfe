#include "folder/FolderWatcher.h"

// No folder is watched yet, so there is never a watch to stop.
void StopFolderWatch()
{
}
