#pragma once
// Operating-system functions that older Windows versions lack are bound by name
// once per process; a missing one gives null and the caller takes the older road.
#include <windows.h>

#include <atomic>

namespace regtools
{

// The full path of a file in the system folder; false when it does not fit.
[[nodiscard]] bool GetSystemFilePath(const wchar_t* fileName, wchar_t (&path)[MAX_PATH]);

// Loads a system DLL by its full path in the system folder, so that a DLL of
// the same name planted beside the program or in the working folder is never
// picked up. Taken from the loaded modules when it is already there.
HMODULE GetSystemModule(const wchar_t* fileName);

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

} // namespace regtools
