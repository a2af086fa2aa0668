#pragma once
// Switches the file-system redirection of a 32-bit process on 64-bit Windows
// off and back on, and tells the process's bitness. The redirection belongs to
// the calling thread: create, use and destroy the switch on one thread.
//
//   FsRedirectionSwitch redirection(true);   // off until the switch ends
//   ... C:\Windows\System32 is the native folder here ...
#include <windows.h>

class FsRedirectionSwitch
{
  public:
    explicit FsRedirectionSwitch(bool disableNow);
    virtual ~FsRedirectionSwitch();
    FsRedirectionSwitch(const FsRedirectionSwitch&) = delete;
    FsRedirectionSwitch& operator=(const FsRedirectionSwitch&) = delete;

    // Result of Wow64DisableWow64FsRedirection; FALSE when it is missing.
    BOOL Disable();
    // Result of Wow64RevertWow64FsRedirection with the saved value; FALSE when
    // it is missing or nothing was disabled.
    BOOL Revert();
    // Result of Wow64EnableWow64FsRedirection with the flag; 0 when it is missing.
    BOOLEAN Enable(BOOLEAN enable);
    // What IsWow64Process reports for the process (null: this one); FALSE when
    // it is missing or fails.
    BOOL IsWow64(HANDLE process = nullptr);
    // 0 when the switch is not usable (a 32-bit Windows lacks the functions),
    // 1 when IsWow64Process is missing, else 1 exactly when the process (null:
    // this one) does not run under WOW64.
    int Is64BitProcess(HANDLE process = nullptr);
    // All four kernel32 functions were found.
    [[nodiscard]] bool IsUsable() const { return m_usable; }

  private:
    using EnableFn = BOOLEAN(WINAPI*)(BOOLEAN);
    using DisableFn = BOOL(WINAPI*)(PVOID*);
    using RevertFn = BOOL(WINAPI*)(PVOID);
    using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);

    EnableFn m_enable = nullptr;
    DisableFn m_disable = nullptr;
    RevertFn m_revert = nullptr;
    IsWow64Fn m_isWow64 = nullptr;
    PVOID m_savedValue = nullptr;
    bool m_saved = false;
    bool m_usable = false;
};

// What IsWow64Process reports for the process (null: this one), its entry
// looked up once for the process; false when it is missing or fails.
[[nodiscard]] bool IsWow64(HANDLE process);
