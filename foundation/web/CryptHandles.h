/*
 * Keeps a CryptoAPI handle with a single owner and releases it when that owner is destroyed or
 * given another. The release function is part of the type, so each alias pairs a handle kind with
 * its own call.
 */
#pragma once
// Owners for CryptoAPI handles. They are integers, not pointers, so the
// unique_ptr holders of WinHandles.h do not fit them.
#include <windows.h>

#include <wincrypt.h>

#include <utility>

template <typename Handle, BOOL(WINAPI* Release)(Handle)> class UniqueCryptHandle
{
  public:
    UniqueCryptHandle() = default;
    explicit UniqueCryptHandle(Handle handle) : m_handle(handle) {}
    ~UniqueCryptHandle() { reset(); }
    UniqueCryptHandle(UniqueCryptHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, 0)) {}
    UniqueCryptHandle& operator=(UniqueCryptHandle&& other) noexcept
    {
        // The source is emptied before this object takes the handle, so two owners never release
        // the same one.
        if (this != &other)
            reset(std::exchange(other.m_handle, 0));
        return *this;
    }
    UniqueCryptHandle(const UniqueCryptHandle&) = delete;
    UniqueCryptHandle& operator=(const UniqueCryptHandle&) = delete;

    Handle get() const { return m_handle; }
    explicit operator bool() const { return m_handle != 0; }
    // Releases the old handle first, so the handle already held must not be passed in again.
    void reset(Handle handle = 0)
    {
        if (m_handle)
            Release(m_handle);
        m_handle = handle;
    }

  private:
    Handle m_handle = 0;
};

namespace CryptHandles
{
// CryptReleaseContext takes a second argument, flags that must be 0, so it needs this wrapper to
// fit the one-argument Release.
inline BOOL WINAPI ReleaseProvider(HCRYPTPROV provider)
{
    return CryptReleaseContext(provider, 0);
}
} // namespace CryptHandles

using UniqueCryptProvider = UniqueCryptHandle<HCRYPTPROV, CryptHandles::ReleaseProvider>;
using UniqueCryptKey = UniqueCryptHandle<HCRYPTKEY, CryptDestroyKey>;
using UniqueCryptHash = UniqueCryptHandle<HCRYPTHASH, CryptDestroyHash>;
