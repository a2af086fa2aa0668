/*
 * Maps the command line to one action by going through a small table of switch spellings; the
 * first match wins, and null or an empty line gives a normal start.
 */
#include "tray/app/TrayCommandLine.h"

#include <windows.h>

#include <initializer_list>

namespace TrayCommand
{
Action Parse(const wchar_t* commandLine)
{
    const wchar_t* line = commandLine != nullptr ? commandLine : L"";
    struct Switch
    {
        const wchar_t* dash;
        const wchar_t* slash;
        Action action;
    };
    for (const Switch& option : {Switch{L"-register", L"/register", Action::Register},
                                 Switch{L"-unregister", L"/unregister", Action::Unregister},
                                 Switch{L"-dirazozoraroded", L"/dirazozoraroded", Action::QuickAttendance}})
    {
        // "/REGISTER" gives Register, while "-register " with a trailing blank matches nothing.
        if (lstrcmpiW(line, option.dash) == 0 || lstrcmpiW(line, option.slash) == 0)
            return option.action;
    }
    return Action::NormalStart;
}
} // namespace TrayCommand
