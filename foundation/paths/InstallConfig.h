#pragma once
// The installation's settings files. install.cfg is an INI file beside the
// program (or two folders above a module DLL); the product configuration
// (product.cfg, possibly localised, else install.cfg) holds the product words.
// Every read returns its default when the file, section or key is missing.
#include "foundation/paths/KvPath.h"
#include "foundation/text/KvString.h"

// The install.cfg that applies to the calling program or module: beside the
// program, else beside the module, else one or two folders above it. The
// path may name a file that does not exist.
KvOSAL::KvPath GetInstallCfgPath();
// Found once per program or DLL and kept for the life of the process.
KvOSAL::KvPath GetProductConfigPath();

// A value of any length.
KvString ReadIniString(const KvString& section, const KvString& key, const KvString& defaultValue,
                       const KvString& file);
// The system's reading of a whole number; the default when missing, 0 for a text that is none.
int ReadIniInt(const KvString& section, const KvString& key, int defaultValue, const KvString& file);
[[nodiscard]] bool WriteIniString(const KvString& section, const KvString& key, const KvString& value,
                                  const KvString& file);
// Read afresh on every call.
KvString ReadInstallCfgString(const KvString& section, const KvString& key, const KvString& defaultValue = KvString());

// The IPC channel between the hosts and the tray program ([ipc] ServiceChannelName).
KvString GetServiceChannelName();
// grafix\all.png in the program folder; a missing file is only logged.
KvOSAL::KvPath GetGrafixImagePath();
// Adds the file to ToBeUninstalled.dat in the user content folder once.
void RegisterFileForUninstall(const KvOSAL::KvPath& file);
