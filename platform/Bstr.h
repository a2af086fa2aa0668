#pragma once
// Owns a BSTR for the calls that take one: COM automation strings must come
// from SysAllocString and go back through SysFreeString.
#include <oleauto.h>
#include <windows.h>

class Bstr
{
  public:
    explicit Bstr(const wchar_t* text) : m_text(SysAllocString(text)) {}
    ~Bstr() { SysFreeString(m_text); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    [[nodiscard]] BSTR Get() const { return m_text; }

  private:
    BSTR m_text;
};
