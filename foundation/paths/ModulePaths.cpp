/*
 * Asks the platform where the running program, or the module that holds this code, has its file.
 * Both path getters share one helper that retries with larger buffers, and an empty text stands
 * for a failure.
 */
#include "foundation/paths/ModulePaths.h"

#include <vector>

namespace
{
constexpr DWORD kFirstPathBuffer = MAX_PATH;
// Above the longest path the platform can give (32767 characters).
constexpr DWORD kLongestPathBuffer = 32780;

KvString ModuleFilePath(HMODULE module)
{
    // Sizes run 260, 520 and so on to 16640; the next doubling, 33280, is cut to 32780, which is
    // the last try.
    for (DWORD size = kFirstPathBuffer;; size *= 2)
    {
        if (size > kLongestPathBuffer)
            size = kLongestPathBuffer;
        std::vector<wchar_t> buffer(size);
        const DWORD length = GetModuleFileNameW(module, buffer.data(), size);
        if (length == 0)
            return KvString();
        // A result of the whole buffer size means the name was cut.
        if (length < size)
            return KvString(buffer.data());
        if (size == kLongestPathBuffer)
            return KvString();
    }
}
} // namespace

KvString GetProgramFilePath()
{
    return ModuleFilePath(nullptr);
}

HMODULE GetOwnModuleHandle()
{
    HMODULE self = nullptr;
    // A function's address lies inside its own module, so it identifies that module. The reference
    // count stays unchanged, so callers must not free the handle.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&GetOwnModuleHandle), &self))
        return nullptr;
    return self;
}

KvString GetOwnModulePath()
{
    HMODULE self = GetOwnModuleHandle();
    return self != nullptr ? ModuleFilePath(self) : KvString();
}
