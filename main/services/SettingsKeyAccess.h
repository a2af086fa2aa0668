#pragma once
// The product's settings key opened to the Users group: the main program runs
// without administrator rights and must read and set its values there.
#include "foundation/text/KvString.h"

#include <windows.h>

// Users get query and set of values on the key (HKEY_LOCAL_MACHINE, 32-bit
// view) and its sub-keys, nothing more: no right to change permissions.
constexpr ACCESS_MASK kUsersSettingsAccess = KEY_QUERY_VALUE | KEY_SET_VALUE;

// False when the key cannot be opened or its access list not written.
[[nodiscard]] bool GrantUsersSettingsAccess(const KvString& keyPath);
