#pragma once
// The folders of the build the test prefix reaches: the running program's
// (C:\Altivo\ for the test programs) and the product installation.
#include <string>

namespace TestSupport
{
// With its trailing backslash.
std::wstring ProgramFolder();

// The product installation (build/<arch>/installation: what ships and nothing
// else), with its trailing backslash; a test that reads it depends on altivo_installation.
constexpr wchar_t kProductInstallation[] = L"C:\\Program Files\\Altivo\\";
} // namespace TestSupport
