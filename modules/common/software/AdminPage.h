#pragma once
// The page of a program of the software database on the maker's
// administration, which the update and uninstall rows open on a control
// double-click.
#include <string>

namespace software
{
// The product's page of the maker's administration on the https host that
// install.cfg names; empty when it names none (the default: off).
std::wstring AdminEditUrl(const std::wstring& adminTarget, int productId);
} // namespace software
