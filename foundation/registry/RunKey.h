#pragma once
// The machine's autostart entries.
#include "foundation/text/KvString.h"

// The value of HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Run
// without its first and last character (the quotes around the program path);
// empty when the key or value is missing.
KvString GetRunKeyValue(const KvString& valueName);
