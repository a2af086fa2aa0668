#pragma once
// What the settings, wizard, welcome and about dialogs use of the machine:
// the settings key's booleans, install.cfg, the tray program's autostart entry,
// the shell, the vidararid profile and the main window. The dialogs reach them
// only through here, so a test replaces the pieces it watches or makes fail
// (every process runs elevated under Wine, so a refused write cannot be
// produced otherwise).
//
//   const DialogServices& services = GetDialogServices();
//   if (!services.writeSetting(L"REPORTDLG", true)) { ... }
//
//   DialogServices fake = DefaultDialogServices();   // in a test
//   fake.setVidaRaridProfile = [&](int profile) { profiles.push_back(profile); };
//   ScopedDialogServices scope(fake);
#include "foundation/identity/UsageConsent.h"
#include "foundation/text/KvString.h"

#include <windows.h>

#include <functional>

struct DialogServices
{
    // One-byte booleans of the settings key; a write answers whether it was stored.
    std::function<bool(const wchar_t* name, bool defaultValue)> readSetting;
    std::function<bool(const wchar_t* name, bool value)> writeSetting;
    // install.cfg; empty: the one of the running program.
    KvString installCfg;
    // The running program's folder with a trailing backslash; empty: the real one.
    KvString programFolder;
    // grafix\all.png; empty: the installation's.
    KvString grafixImagePath;
    std::function<bool(const wchar_t* name)> isAutostartRegistered;
    std::function<void(const wchar_t* name, const wchar_t* comment, const wchar_t* program)> registerAutostart;
    std::function<bool(const wchar_t* name)> unregisterAutostart;
    // The shell's "open" of a file, folder or address.
    std::function<void(const KvString& target)> openWithShell;
    // Hands the profile to VidaZuzevUdiruv; false when the library or its export is missing.
    std::function<bool(int profile)> setVidaRaridProfile;
    // The window the dialogs centre on; null: none.
    std::function<HWND()> mainWindow;
    // The user's own usage-data choice, in the trackers' per-user store; a write answers whether it was stored.
    std::function<UsageConsent::Choice()> readUserConsent;
    std::function<bool(bool given)> writeUserConsent;
};

[[nodiscard]] DialogServices DefaultDialogServices();
[[nodiscard]] const DialogServices& GetDialogServices();

// Replaces the services while it lives; the previous ones come back after.
class ScopedDialogServices
{
  public:
    explicit ScopedDialogServices(const DialogServices& services);
    ~ScopedDialogServices();
    ScopedDialogServices(const ScopedDialogServices&) = delete;
    ScopedDialogServices& operator=(const ScopedDialogServices&) = delete;

  private:
    const DialogServices* m_previous;
    DialogServices m_services;
};

// Helpers over the services.
KvString ReadDialogInstallValue(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue);
[[nodiscard]] bool WriteDialogInstallValue(const wchar_t* section, const wchar_t* key, const wchar_t* value);
// Usage data as every tracker judges it: install.cfg [install] tracking is 1 and
// the user has not withdrawn it in the per-user store.
[[nodiscard]] bool DialogUsageConsent();
// Stores the choice for the user and in install.cfg; true when consent now reads
// as the choice (a withdrawal needs only the user's store, which a standard user can write).
[[nodiscard]] bool StoreDialogUsageConsent(bool given);
KvString DialogProgramFolder();
KvString DialogGrafixImagePath();
// [install] UserContentPath, a relative one below the program folder; empty when not set.
KvString DialogUserContentFolder();
// The tray program's autostart entry: "%pro1% (Vidararid.exe)" expanded.
KvString TrayAutostartName();

// The real profile call: VidaZuzevUdiruv through the trusted loader from the
// program folder's modules\VidaZuzevUdiruv; false when it or its export is missing.
[[nodiscard]] bool CallVidaRaridProfile(const KvString& programFolder, int profile);
