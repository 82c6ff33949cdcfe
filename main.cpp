#include <windows.h>

#include "shell/AppStartup.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int showCommand)
{
    StartUp(instance, commandLine, showCommand);
    RunMessageLoop();
    ShutDown();
    return 0;
}
