#pragma once
// The folder of the running program (C:\Altivo\ for the test programs), the
// one folder of the build the test prefix reaches.
#include <string>

namespace TestSupport
{
// With its trailing backslash.
std::wstring ProgramFolder();
} // namespace TestSupport
