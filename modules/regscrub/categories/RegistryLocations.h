#pragma once
// Where the registry cleaner looks. A run normally reads the real roots
// (HKEY_LOCAL_MACHINE\SOFTWARE\..., HKEY_CURRENT_USER\Software\...,
// HKEY_CLASSES_ROOT\Applications). Tests give a sandbox key below
// HKEY_CURRENT_USER instead, which mirrors them one folder per root name:
//   <sandbox>\HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall
// so every category and reference test runs unchanged on planted entries.
#include <windows.h>

#include <string>

namespace regscrub
{

// One row of a root table: a key below a predefined root, and whether the
// file paths found there are meant in the native file-system view (false for
// the Wow6432Node twins: SysWOW64, Program Files (x86)).
struct RootRow
{
    HKEY root;
    const wchar_t* path;
    bool native;
};

struct RegLocation
{
    HKEY root = nullptr;
    std::wstring path;
};

class RegistryLocations
{
  public:
    // The real registry.
    RegistryLocations() = default;
    // A sandbox key below HKEY_CURRENT_USER; empty means the real registry.
    explicit RegistryLocations(std::wstring sandboxKey) : m_sandbox(std::move(sandboxKey)) {}

    [[nodiscard]] RegLocation Map(HKEY root, const std::wstring& path) const;
    [[nodiscard]] bool IsSandbox() const { return !m_sandbox.empty(); }
    [[nodiscard]] const std::wstring& SandboxKey() const { return m_sandbox; }

  private:
    std::wstring m_sandbox;
};

} // namespace regscrub
