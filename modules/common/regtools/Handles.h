#pragma once
// Owners for the handles the registry tools open, so that no early return can
// leak one.
#include "platform/Handles.h"

#include <windows.h>

#include <utility>

namespace regtools
{

template <typename T, typename Traits> class UniqueResource
{
  public:
    UniqueResource() = default;
    explicit UniqueResource(T value) : m_value(value) {}
    ~UniqueResource() { Reset(); }
    UniqueResource(UniqueResource&& other) noexcept : m_value(std::exchange(other.m_value, Traits::Invalid())) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept
    {
        if (this != &other)
        {
            Reset(std::exchange(other.m_value, Traits::Invalid()));
        }
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    [[nodiscard]] T Get() const { return m_value; }
    [[nodiscard]] bool IsValid() const { return Traits::IsValid(m_value); }
    explicit operator bool() const { return IsValid(); }
    // For the out-parameter of an opening call.
    T* Receive()
    {
        Reset();
        return &m_value;
    }
    T Release() { return std::exchange(m_value, Traits::Invalid()); }
    void Reset(T value = Traits::Invalid())
    {
        if (Traits::IsValid(m_value))
        {
            Traits::Close(m_value);
        }
        m_value = value;
    }

  private:
    T m_value = Traits::Invalid();
};

struct FileHandleTraits
{
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE handle) { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    static void Close(HANDLE handle) { CloseHandle(handle); }
};

struct LibraryTraits
{
    static HMODULE Invalid() { return nullptr; }
    static bool IsValid(HMODULE module) { return module != nullptr; }
    static void Close(HMODULE module) { FreeLibrary(module); }
};

// The platform's key owner: the shared registry reader hands keys out in it.
using UniqueKey = ::UniqueKey;
// Any kernel handle; both null and INVALID_HANDLE_VALUE count as "none".
using UniqueHandle = UniqueResource<HANDLE, FileHandleTraits>;
using UniqueLibrary = UniqueResource<HMODULE, LibraryTraits>;

} // namespace regtools
