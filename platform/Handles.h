#pragma once
// One owner for every kind of system handle, so that no early return can leak
// one. Each kind says what "none" is and which call closes it:
//
//   UniqueKey key;
//   if (RegOpenKeyExW(root, path, 0, KEY_READ, key.Receive()) == ERROR_SUCCESS)
//       ...                                   // closed when key goes out of scope
//
// Get() lends the handle, Release() hands it over, Reset() closes it early or
// takes another one.
#include <windows.h>

#include <wincrypt.h>
#include <wininet.h>
#include <winsvc.h>

#include <utility>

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
    // For the out-parameter of an opening call; any handle held before is closed.
    T* Receive()
    {
        Reset();
        return &m_value;
    }
    [[nodiscard]] T Release() { return std::exchange(m_value, Traits::Invalid()); }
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

namespace HandleTraits
{
// A kind whose "none" is one value and whose closing call returns anything.
template <typename T, auto Close_, T Invalid_ = T{}> struct Simple
{
    static T Invalid() { return Invalid_; }
    static bool IsValid(T value) { return value != Invalid_; }
    static void Close(T value) { Close_(value); }
};

// Kernel objects: the creating calls answer "none" with null (processes,
// threads, events, tokens) or with INVALID_HANDLE_VALUE (files, snapshots);
// both count as none whichever the owner starts with.
template <bool InvalidIsNull> struct Kernel
{
    static HANDLE Invalid() { return InvalidIsNull ? nullptr : INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) { CloseHandle(handle); }
};

struct Find
{
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) { FindClose(handle); }
};

inline void ReleaseCryptProvider(HCRYPTPROV provider)
{
    CryptReleaseContext(provider, 0);
}

inline void CloseCertStore(HCERTSTORE store)
{
    CertCloseStore(store, 0);
}
} // namespace HandleTraits

using UniqueHandle = UniqueResource<HANDLE, HandleTraits::Kernel<true>>;
using UniqueFileHandle = UniqueResource<HANDLE, HandleTraits::Kernel<false>>;
using UniqueFindHandle = UniqueResource<HANDLE, HandleTraits::Find>;
using UniqueKey = UniqueResource<HKEY, HandleTraits::Simple<HKEY, RegCloseKey>>;
using UniqueLibrary = UniqueResource<HMODULE, HandleTraits::Simple<HMODULE, FreeLibrary>>;
using UniqueInternetHandle = UniqueResource<HINTERNET, HandleTraits::Simple<HINTERNET, InternetCloseHandle>>;
using UniqueServiceHandle = UniqueResource<SC_HANDLE, HandleTraits::Simple<SC_HANDLE, CloseServiceHandle>>;
using UniqueCryptProvider =
    UniqueResource<HCRYPTPROV, HandleTraits::Simple<HCRYPTPROV, HandleTraits::ReleaseCryptProvider>>;
using UniqueCryptKey = UniqueResource<HCRYPTKEY, HandleTraits::Simple<HCRYPTKEY, CryptDestroyKey>>;
using UniqueCryptHash = UniqueResource<HCRYPTHASH, HandleTraits::Simple<HCRYPTHASH, CryptDestroyHash>>;
using UniqueCryptMsg = UniqueResource<HCRYPTMSG, HandleTraits::Simple<HCRYPTMSG, CryptMsgClose>>;
using UniqueCertStore = UniqueResource<HCERTSTORE, HandleTraits::Simple<HCERTSTORE, HandleTraits::CloseCertStore>>;

// GDI objects. DeleteObject takes any of them; a DC made by CreateCompatibleDC
// or CreateDC is deleted, one taken by GetDC is released to its window.
template <typename T> using UniqueGdiObject = UniqueResource<T, HandleTraits::Simple<T, DeleteObject>>;
using UniqueBrush = UniqueGdiObject<HBRUSH>;
using UniquePen = UniqueGdiObject<HPEN>;
using UniqueFont = UniqueGdiObject<HFONT>;
using UniqueBitmap = UniqueGdiObject<HBITMAP>;
using UniqueRegion = UniqueGdiObject<HRGN>;
using UniqueDC = UniqueResource<HDC, HandleTraits::Simple<HDC, DeleteDC>>;

// A DC lent by GetDC, given back to its window at the end of the scope.
class WindowDC
{
  public:
    explicit WindowDC(HWND window) : m_window(window), m_dc(GetDC(window)) {}
    ~WindowDC()
    {
        if (m_dc)
        {
            ReleaseDC(m_window, m_dc);
        }
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    [[nodiscard]] HDC Get() const { return m_dc; }
    explicit operator bool() const { return m_dc != nullptr; }

  private:
    HWND m_window;
    HDC m_dc;
};

// Selects a GDI object into a DC for the scope and puts the one it replaced
// back, so that the object can be deleted after the scope (GDI refuses to
// delete an object still selected).
class SelectedObject
{
  public:
    SelectedObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(SelectObject(dc, object)) {}
    ~SelectedObject()
    {
        if (m_previous && m_previous != HGDI_ERROR)
        {
            SelectObject(m_dc, m_previous);
        }
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

  private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

// BeginPaint and EndPaint for a WM_PAINT handler.
class PaintScope
{
  public:
    explicit PaintScope(HWND window) : m_window(window) { m_dc = BeginPaint(window, &m_paint); }
    ~PaintScope() { EndPaint(m_window, &m_paint); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    [[nodiscard]] HDC Dc() const { return m_dc; }
    [[nodiscard]] const RECT& Area() const { return m_paint.rcPaint; }

  private:
    HWND m_window;
    PAINTSTRUCT m_paint{};
    HDC m_dc = nullptr;
};
