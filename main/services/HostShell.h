#pragma once
// Shell and session services of the main program.
#include "foundation/text/KvString.h"

#include <windows.h>

// The shell's "open" of a path or URL with the default show mode; one longer
// than the shell takes (foundation/net/AddressLength.h) is refused and traced.
void OpenWithShell(const KvString& target);

// The size in the shell's short form ("1.5 KB", "12 MB"), at most 80
// characters; a negative count counts as 0. With truncate set and the newer
// shell call present, decimals that are not shown are cut instead of rounded.
KvString FormatByteSizeShort(long long bytes, bool truncate);

// "DOMAIN\user" of the owner of the running explorer.exe; false when there is
// none or any step fails (the account is then empty).
[[nodiscard]] bool GetDesktopUserAccount(KvString& account);

// Restarts the computer at once without a message; applications are not forced.
void RestartWindows();
