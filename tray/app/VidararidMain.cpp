// Vidararid.exe: the application object runs one start and reports its exit code.
#include "foundation/system/TrustedLibrary.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "tray/app/TrayApp.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    if (!SetSafeDllSearchPath())
        CrashHandlerTraceW(TraceLevel::kError, L"Tray ### The library search path was not limited");
    int exitCode = 0;
    {
        CAltivoTrayApp app(instance, commandLine);
        exitCode = RunApplication(app);
    }
    return exitCode;
}
