#pragma once
#include <string>

// Loads modules\<name>\<name>.dll below the program folder, runs its check and
// writes title, identifier, type, state, level and result text to the output.
// Returns false when the module could not be loaded or created.
[[nodiscard]] bool ReportModule(const std::wstring& programFolder, const std::wstring& name, std::wstring& output);

// Names of the module folders below the program folder that hold their DLL.
std::wstring ListModuleNames(const std::wstring& programFolder);
