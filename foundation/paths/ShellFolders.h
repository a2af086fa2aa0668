#pragma once
// Folder texts as the callers join file names to them.
#include <string>

// The folder with one trailing backslash, so a name can follow; an empty text
// stays empty rather than becoming the root of the current drive.
[[nodiscard]] std::wstring WithBackslash(std::wstring folder);

// The shell folder of a CSIDL with its trailing backslash; empty when the
// system has none for this user or machine.
[[nodiscard]] std::wstring ShellFolder(int csidl);
