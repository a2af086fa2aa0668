/*
 * Wraps Windows shell, account and shutdown calls for the main program: opening a target, wording
 * a byte count, naming the desktop user and restarting. The public functions do not depend on each
 * other. OpenWithShell and RestartWindows report no failure to their caller.
 */
#include "main/services/HostShell.h"

#include "foundation/net/AddressLength.h"
#include "foundation/system/ProcessSearch.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "platform/LazyFunction.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <vector>

namespace
{
constexpr UINT kByteSizeChars = 80;
constexpr wchar_t kShutdownPrivilege[] = L"SeShutdownPrivilege";
// SFBS_FLAGS_TRUNCATE_UNDISPLAYED_DECIMAL_DIGITS of the newer shell call.
constexpr int kTruncateDecimals = 0x2;

using StrFormatByteSizeExFunction = HRESULT(WINAPI*)(ULONGLONG, int, PWSTR, UINT);

constinit LazyFunction<StrFormatByteSizeExFunction> s_strFormatByteSizeEx{L"shlwapi.dll", "StrFormatByteSizeEx"};

// The token must have been opened with TOKEN_ADJUST_PRIVILEGES. AdjustTokenPrivileges also
// succeeds when the token does not hold the privilege, so true does not prove that it is now
// enabled.
bool EnableShutdownPrivilege(HANDLE token)
{
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    return LookupPrivilegeValueW(nullptr, kShutdownPrivilege, &privileges.Privileges[0].Luid) &&
           AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
}
} // namespace

void OpenWithShell(const KvString& target)
{
    if (!IsHandableAddressLength(target.GetString()))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"EXE ### not opened: %d characters are more than the shell takes",
                           target.GetLength());
        return;
    }
    ShellExecuteW(nullptr, L"open", target.GetString(), nullptr, nullptr, SW_SHOWDEFAULT);
}

KvString FormatByteSizeShort(long long bytes, bool truncate)
{
    // Clamped before the cast, since -1 would otherwise become the largest unsigned number.
    const ULONGLONG size = bytes < 0 ? 0 : static_cast<ULONGLONG>(bytes);
    wchar_t text[kByteSizeChars] = {};
    const StrFormatByteSizeExFunction formatEx = truncate ? s_strFormatByteSizeEx.Get() : nullptr;
    // Without truncate formatEx is null and the older, rounding call does the work; it also steps
    // in when the newer one is absent or fails.
    if (!formatEx || FAILED(formatEx(size, kTruncateDecimals, text, kByteSizeChars)))
        StrFormatByteSizeW(static_cast<LONGLONG>(size), text, kByteSizeChars);
    return KvString(text);
}

bool GetDesktopUserAccount(KvString& account)
{
    account.Empty();
    const std::optional<ProcessRecord> shell = FindProcess(L"explorer.exe", KvString(), false);
    if (!shell)
        return false;
    // The limited right is enough to open the process token for a query.
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shell->processId));
    HANDLE rawToken = nullptr;
    if (!process || !OpenProcessToken(process.Get(), TOKEN_QUERY, &rawToken))
        return false;
    const UniqueHandle token(rawToken);

    DWORD size = 0;
    // Called without a buffer just to learn the size, so its failure is expected; only a size of 0
    // ends the search.
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return false;
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size))
        return false;
    // Points into buffer, which therefore has to live until the account lookup is done.
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;

    DWORD nameChars = 0, domainChars = 0;
    SID_NAME_USE use{};
    // Again a call for the sizes alone; the counts it gives include the terminating zero.
    LookupAccountSidW(nullptr, user, nullptr, &nameChars, nullptr, &domainChars, &use);
    if (nameChars == 0)
        return false;
    // The extra character keeps the domain buffer a valid empty string even when the count is 0.
    std::vector<wchar_t> name(nameChars), domain(domainChars + 1);
    if (!LookupAccountSidW(nullptr, user, name.data(), &nameChars, domain.data(), &domainChars, &use))
        return false;
    account = KvString(domain.data()) + L"\\" + name.data();
    return true;
}

void RestartWindows()
{
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &rawToken))
        return;
    const UniqueHandle token(rawToken);
    (void)EnableShutdownPrivilege(token.Get());
    // The null name means this computer and 0 means no delay; the last argument asks for a restart
    // rather than a shutdown.
    InitiateSystemShutdownW(nullptr, nullptr, 0, FALSE, TRUE);
}
