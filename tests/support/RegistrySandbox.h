#pragma once
// A fresh registry key for one test or fixture, below the one parent every
// test program shares (Software\AltivoTests of HKCU, or of the root given),
// removed with everything below it in both views (KEY_WOW64_32KEY and
// KEY_WOW64_64KEY) when the object ends. Nothing outside it is touched: the
// parent goes only once no other sandbox is left in it.
#include <windows.h>

#include <string>

namespace TestSupport
{
class RegistrySandbox
{
  public:
    static constexpr wchar_t kParent[] = L"Software\\AltivoTests";

    // The key is created in the view given only, so a test can tell the views
    // apart. Throws std::runtime_error when no new key can be made.
    explicit RegistrySandbox(HKEY root = HKEY_CURRENT_USER, REGSAM view = KEY_WOW64_64KEY);
    ~RegistrySandbox();
    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;

    [[nodiscard]] HKEY Root() const { return m_root; }
    // Relative to the root, without a trailing backslash ("Software\AltivoTests\...").
    [[nodiscard]] const std::wstring& Path() const { return m_path; }
    [[nodiscard]] std::wstring Below(const std::wstring& relative) const
    {
        return relative.empty() ? m_path : m_path + L"\\" + relative;
    }

    // Creates a key below the sandbox in a view; true when it exists afterwards.
    bool CreateKey(const std::wstring& relative, REGSAM view = KEY_WOW64_64KEY) const;
    // Sets a value of a key below the sandbox (the sandbox itself when relative
    // is empty), creating the key when needed.
    bool SetValue(const std::wstring& relative, const wchar_t* name, DWORD type, const void* data, DWORD bytes,
                  REGSAM view = KEY_WOW64_64KEY) const;
    bool SetString(const std::wstring& relative, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ,
                   REGSAM view = KEY_WOW64_64KEY) const;
    [[nodiscard]] bool KeyExists(const std::wstring& relative, REGSAM view = KEY_WOW64_64KEY) const;

  private:
    HKEY m_root;
    std::wstring m_path;
};
} // namespace TestSupport
