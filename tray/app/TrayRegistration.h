#pragma once
// What "-register" and "-unregister" do besides closing a running tray: the
// outside modules' hooks, then the tray's logon entry. A missing module folder
// only makes its hook find nothing; the next step runs regardless.
//
//   "-register":   VirevuRoziModule's register hook, VidaZuzevUdiruv's, then
//                  the autostart entry "%pro1% (Vidararid.exe)"
//   "-unregister": VirevuRoziModule's unregister hook, then the entry removed
#include <functional>
#include <string>

struct TrayAutostart
{
    std::function<void(const wchar_t* name, const wchar_t* comment)> add;
    std::function<bool(const wchar_t* name)> remove;
};

// RegisterAutostart and UnregisterAutostart for the running program.
TrayAutostart SystemTrayAutostart();

// "%pro1% (Vidararid.exe)" with the placeholders expanded: the entry's name and comment.
std::wstring TrayAutostartName();

// folder: the tray program's folder with its backslash.
void RegisterTray(const std::wstring& folder, const TrayAutostart& autostart);
void UnregisterTray(const std::wstring& folder, const TrayAutostart& autostart);
