#pragma once
// Sandboxes for the registry-tools tests. Every
// folder and registry key a test uses is created here and removed again.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace regtools_test
{

// The folder of the test program (C:\Altivo), with a trailing backslash.
std::wstring ProgramFolder();
std::wstring TestDataPath(const wchar_t* relative);

std::string ReadWholeFile(const std::wstring& path);
void WriteWholeFile(const std::wstring& path, const std::string& content);

// A uniquely named folder below base (the temporary folder when empty),
// removed with everything in it at the end.
class SandboxFolder
{
  public:
    explicit SandboxFolder(const std::wstring& base = std::wstring());
    ~SandboxFolder();
    SandboxFolder(const SandboxFolder&) = delete;
    SandboxFolder& operator=(const SandboxFolder&) = delete;

    [[nodiscard]] const std::wstring& Path() const { return m_path; } // with trailing backslash
    std::wstring Create(const std::wstring& relative, const std::string& content = std::string());
    std::wstring CreateFolder(const std::wstring& relative);

  private:
    std::wstring m_path;
};

// A uniquely named key below HKCU\Software, removed with everything below it
// in both registry views at the end.
class RegistrySandbox
{
  public:
    RegistrySandbox();
    ~RegistrySandbox();
    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;

    [[nodiscard]] const std::wstring& Path() const { return m_path; }
    [[nodiscard]] std::wstring Below(const std::wstring& relative) const { return m_path + L"\\" + relative; }
    // Creates a key below the sandbox in a view (0, KEY_WOW64_64KEY or
    // KEY_WOW64_32KEY); true when it exists afterwards.
    bool CreateKey(const std::wstring& relative, REGSAM view = KEY_WOW64_64KEY) const;
    bool SetValue(const std::wstring& relative, const wchar_t* name, DWORD type, const void* data, DWORD bytes,
                  REGSAM view = KEY_WOW64_64KEY) const;
    bool SetString(const std::wstring& relative, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ,
                   REGSAM view = KEY_WOW64_64KEY) const;
    [[nodiscard]] bool KeyExists(const std::wstring& relative, REGSAM view = KEY_WOW64_64KEY) const;

  private:
    std::wstring m_path;
};

// Sets an environment variable for the life of the object.
class ScopedEnvironment
{
  public:
    ScopedEnvironment(const wchar_t* name, const wchar_t* value);
    ~ScopedEnvironment();

  private:
    std::wstring m_name;
    std::wstring m_previous;
    bool m_hadPrevious = false;
};

} // namespace regtools_test
