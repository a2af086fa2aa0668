#pragma once
// Owners for the platform handles the system functions open, so that no early
// return leaks one. Each closes with the call that matches how it was opened.
#include <windows.h>

#include <memory>
#include <type_traits>

namespace WinHandles
{
struct KernelHandleCloser
{
    void operator()(HANDLE handle) const
    {
        if (handle && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
struct RegKeyCloser
{
    void operator()(HKEY key) const { RegCloseKey(key); }
};
struct LibraryFreer
{
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
struct ServiceHandleCloser
{
    void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
} // namespace WinHandles

// Kernel objects: processes, threads, files, tokens, snapshots. Both null and
// INVALID_HANDLE_VALUE count as "none", as the creating calls use either.
class UniqueHandle
{
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    HANDLE get() const { return m_handle.get(); }
    explicit operator bool() const { return m_handle != nullptr; }
    void reset(HANDLE handle = nullptr) { m_handle.reset(handle == INVALID_HANDLE_VALUE ? nullptr : handle); }
    HANDLE release() { return m_handle.release(); }

  private:
    std::unique_ptr<std::remove_pointer_t<HANDLE>, WinHandles::KernelHandleCloser> m_handle;
};

using UniqueRegKey = std::unique_ptr<std::remove_pointer_t<HKEY>, WinHandles::RegKeyCloser>;
using UniqueLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, WinHandles::LibraryFreer>;
using UniqueServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, WinHandles::ServiceHandleCloser>;
