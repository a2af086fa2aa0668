/*
 * Writes cipher failures to the trace log at error level. ReportCryptError takes a Windows error
 * code and looks up its name in a fixed table, while LogCryptMessage takes ready text for failures
 * that have no code. Neither changes any state of the cipher object.
 */
#include "foundation/web/NorviCrypt.h"

#include "outside/crashhandler/include/CrashHandler.h"

namespace
{
// The NTE and CRYPT_E constants are signed HRESULT values, hence the casts in the table: a
// negative constant in braces does not convert to DWORD.
struct NamedCode
{
    DWORD code;
    const char* name;
};

// The codes the cipher calls are known to give, by their Windows names.
constexpr NamedCode kCryptErrorNames[] = {
    {ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND"},
    {ERROR_INVALID_HANDLE, "ERROR_INVALID_HANDLE"},
    {ERROR_NOT_ENOUGH_MEMORY, "ERROR_NOT_ENOUGH_MEMORY"},
    {ERROR_INVALID_PARAMETER, "ERROR_INVALID_PARAMETER"},
    {ERROR_BUSY, "ERROR_BUSY"},
    {ERROR_MORE_DATA, "ERROR_MORE_DATA"},
    {static_cast<DWORD>(NTE_BAD_UID), "NTE_BAD_UID"},
    {static_cast<DWORD>(NTE_BAD_HASH), "NTE_BAD_HASH"},
    {static_cast<DWORD>(NTE_BAD_KEY), "NTE_BAD_KEY"},
    {static_cast<DWORD>(NTE_BAD_LEN), "NTE_BAD_LEN"},
    {static_cast<DWORD>(NTE_BAD_DATA), "NTE_BAD_DATA"},
    {static_cast<DWORD>(NTE_BAD_SIGNATURE), "NTE_BAD_SIGNATURE"},
    {static_cast<DWORD>(NTE_BAD_ALGID), "NTE_BAD_ALGID"},
    {static_cast<DWORD>(NTE_BAD_FLAGS), "NTE_BAD_FLAGS"},
    {static_cast<DWORD>(NTE_BAD_KEY_STATE), "NTE_BAD_KEY_STATE"},
    {static_cast<DWORD>(NTE_BAD_HASH_STATE), "NTE_BAD_HASH_STATE"},
    {static_cast<DWORD>(NTE_NO_MEMORY), "NTE_NO_MEMORY"},
    {static_cast<DWORD>(NTE_EXISTS), "NTE_EXISTS"},
    {static_cast<DWORD>(NTE_DOUBLE_ENCRYPT), "NTE_DOUBLE_ENCRYPT"},
    {static_cast<DWORD>(NTE_BAD_PROV_TYPE), "NTE_BAD_PROV_TYPE"},
    {static_cast<DWORD>(NTE_BAD_KEYSET), "NTE_BAD_KEYSET"},
    {static_cast<DWORD>(NTE_KEYSET_NOT_DEF), "NTE_KEYSET_NOT_DEF"},
    {static_cast<DWORD>(NTE_KEYSET_ENTRY_BAD), "NTE_KEYSET_ENTRY_BAD"},
    {static_cast<DWORD>(NTE_BAD_KEYSET_PARAM), "NTE_BAD_KEYSET_PARAM"},
    {static_cast<DWORD>(NTE_FAIL), "NTE_FAIL"},
    {static_cast<DWORD>(CRYPT_E_BAD_ENCODE), "CRYPT_E_BAD_ENCODE"},
};

const char* CryptErrorName(DWORD code)
{
    // A code outside the table loses only its name, as the caller prints the number as well.
    for (const NamedCode& known : kCryptErrorNames)
        if (known.code == code)
            return known.name;
    return "Unknown error";
}
} // namespace

void CNorviCrypt::ReportCryptError(DWORD code, const char* operation)
{
    // The signed form makes the NTE codes negative: NTE_BAD_KEY, 0x80090003, appears as
    // -2146893821. "%hs" takes narrow text in a wide format.
    CrashHandlerTraceW(TraceLevel::kError, L"CRYPT ERROR in %hs: %hs (%d)", operation, CryptErrorName(code),
                       static_cast<int>(code));
}

void LogCryptMessage(const char* message, const char* operation)
{
    // Null pointers are replaced by empty text before they reach the format.
    CrashHandlerTraceW(TraceLevel::kError, L"CRYPT ERROR in %hs: %hs", operation ? operation : "",
                       message ? message : "");
}
