#pragma once
// The main program's own small settings: its per-user ini file (whose place
// the tray program shares) and single values of install.cfg.
#include "foundation/text/KvString.h"
#include "framework/services/MainIniPath.h"

// install.cfg [Remote] ServerIP, empty when missing.
KvString GetRemoteServerIp();

// The platform's ini integer read; an empty file means install.cfg in the program folder.
int ReadInstallCfgInt(const KvString& section, const KvString& key, int defaultValue, const KvString& file);
// The platform's ini string write; an empty file means install.cfg in the program folder.
[[nodiscard]] bool WriteHostInstallCfgValue(const KvString& section, const KvString& key, const KvString& value,
                                            const KvString& file);

// The tray program's file, in the program folder.
constexpr wchar_t kTrayProgram[] = L"Vidararid.exe";

// The host program's file name without its folder ("Altivo.exe").
KvString GetHostProgramFileName();
