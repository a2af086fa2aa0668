#pragma once
// A module identifier that arrives from outside (a request to the tray) names
// modules\<id>\<id>.dll; only plain names may, so that no path can be smuggled in.
#include <string>

// Letters, digits and '_' only (ASCII), at least one.
[[nodiscard]] bool IsValidModuleIdentifier(const std::wstring& identifier);
// "modules\<id>\<id>.dll" for a valid identifier; empty otherwise.
std::wstring ModuleDllRelativePath(const std::wstring& identifier);
