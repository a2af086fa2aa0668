// Altivo.exe: the application object runs one start and reports its exit code.
#include "main/app/AltivoApp.h"

#include "foundation/system/TrustedLibrary.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    if (!SetSafeDllSearchPath())
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### The library search path was not limited");
    int exitCode = 0;
    {
        CAltivoApp app(instance);
        exitCode = RunApplication(app);
    }
    return exitCode;
}
