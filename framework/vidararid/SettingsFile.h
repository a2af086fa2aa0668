#pragma once
// Where the vidararid host keeps its settings.xml, which the cockpit's options
// page edits too: <UserContentPath>\VidaZuzevUdiruvCheckModule\settings.xml,
// with install.cfg's [install] UserContentPath, else the temp folder. The
// folder is made when missing.
#include <string>

[[nodiscard]] std::wstring VidaRaridSettingsFile();
