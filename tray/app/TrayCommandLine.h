#pragma once
// The tray program's command line: one switch, matched against the whole line
// ignoring case, or a normal start ("-register x" is a normal start).
namespace TrayCommand
{
enum class Action
{
    NormalStart,
    Register,
    Unregister,
    QuickAttendance,
};

[[nodiscard]] Action Parse(const wchar_t* commandLine);
} // namespace TrayCommand
