#pragma once
// The commands the settings probe answers, run in whichever deliverable
// (the probe program or the probe module DLL) holds this copy of the library.
#include <string>
#include <vector>

// Exit status of the probe program for a command it does not know.
constexpr int kUnknownProbeCommand = 2;

// The answer text; false for an unknown command.
bool RunProbeCommand(const std::vector<std::wstring>& arguments, std::wstring& answer);
