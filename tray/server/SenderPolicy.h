#pragma once
// Which sender may ask the tray for what. The IPC library already accepts only
// processes of the tray's session whose image lies in the installation; some
// requests are further kept to one program of it, since the tray runs elevated
// and no other process may make it act for that program.
#include <string>

struct SenderPolicy
{
    // Full paths of the installation's tray program and main program.
    std::wstring trayProgram;
    std::wstring mainProgram;

    // True when a request of this type may come from the process whose image is
    // sender (an empty sender is unknown and gets only what any peer may ask).
    [[nodiscard]] bool Allows(int requestType, const std::wstring& sender) const;
};
