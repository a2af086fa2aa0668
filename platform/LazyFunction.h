#pragma once
// System functions that older Windows versions lack are bound by name once per
// process; a missing one gives null and the caller takes the older road.
//
//   using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
//   constinit LazyFunction<RtlGetVersionFn> s_rtlGetVersion{L"ntdll.dll", "RtlGetVersion"};
//   if (const auto rtlGetVersion = s_rtlGetVersion.Get())
//       rtlGetVersion(&version);
//
// Only system DLLs are bound this way: our own DLLs go through their loaders.
#include <windows.h>

#include <atomic>

// The full path of a file in the system folder; false when it does not fit.
[[nodiscard]] inline bool GetSystemFilePath(const wchar_t* fileName, wchar_t (&path)[MAX_PATH])
{
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length + 1 + static_cast<size_t>(lstrlenW(fileName)) >= MAX_PATH)
    {
        path[0] = 0;
        return false;
    }
    path[length] = L'\\';
    lstrcpyW(path + length + 1, fileName);
    return true;
}

// Loads a system DLL by its full path in the system folder, so that a DLL of
// the same name planted beside the program or in the working folder is never
// picked up. Taken from the loaded modules when it is already there.
inline HMODULE GetSystemModule(const wchar_t* fileName)
{
    if (const HMODULE loaded = GetModuleHandleW(fileName))
    {
        return loaded;
    }
    wchar_t path[MAX_PATH] = {};
    // Kept for the life of the process, like the functions bound from it.
    return GetSystemFilePath(fileName, path) ? LoadLibraryW(path) : nullptr;
}

template <typename Function> class LazyFunction
{
  public:
    constexpr LazyFunction(const wchar_t* module, const char* name) : m_module(module), m_name(name) {}
    LazyFunction(const LazyFunction&) = delete;
    LazyFunction& operator=(const LazyFunction&) = delete;

    // The first caller binds; a race only binds the same address twice.
    Function Get()
    {
        if (!m_bound.load(std::memory_order_acquire))
        {
            const HMODULE module = GetSystemModule(m_module);
            m_address.store(module ? reinterpret_cast<void*>(GetProcAddress(module, m_name)) : nullptr,
                            std::memory_order_relaxed);
            m_bound.store(true, std::memory_order_release);
        }
        return reinterpret_cast<Function>(m_address.load(std::memory_order_relaxed));
    }

  private:
    const wchar_t* m_module;
    const char* m_name;
    std::atomic<void*> m_address{nullptr};
    std::atomic<bool> m_bound{false};
};
