/*
 * Strips one pair of quotes, then one switch character, and matches the rest case-sensitively.
 */
#include "framework/tray/ButtonCommand.h"

#include "framework/loading/ModuleIdentifier.h"

bool IsAllowedButtonCommand(const std::wstring& commandLine)
{
    std::wstring command = commandLine;
    if (command.empty())
        return true;
    if (command.size() >= 2 && command.front() == L'"' && command.back() == L'"')
        command = command.substr(1, command.size() - 2);
    // Two bare quotes leave nothing here, so front() needs the check; they end up refused.
    if (!command.empty() && (command.front() == L'/' || command.front() == L'-'))
        command.erase(0, 1);
    if (command == L"scanall")
        return true;
    constexpr std::wstring_view kScan = L"scan:";
    // substr runs only once the prefix matched, so its start is within the text.
    return command.compare(0, kScan.size(), kScan) == 0 && IsValidModuleIdentifier(command.substr(kScan.size()));
}
