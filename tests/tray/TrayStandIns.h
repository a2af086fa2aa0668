#pragma once
// A fixture installation with the stand-ins of the cockpit and of the tray's
// outside modules, each in its folder, logging its calls beside itself.
#include "tests/support/InstallFixture.h"

#include <string>
#include <vector>

class TrayStandIns
{
  public:
    static constexpr const wchar_t* kCockpitLog = L"modules\\panelview\\Panelview.log";
    static constexpr const wchar_t* kCockpitAnswer = L"modules\\panelview\\Panelview-answer.txt";
    static constexpr const wchar_t* kSwitchLog = L"modules\\ZeziVuzizModule\\ZeziVuzizModule.log";
    static constexpr const wchar_t* kSwitchRefusal = L"modules\\ZeziVuzizModule\\ZeziVuzizModule-refuse.txt";
    static constexpr const wchar_t* kVidaRaridLog = L"modules\\VidaZuzevUdiruv\\VidaZuzevUdiruv.log";
    static constexpr const wchar_t* kVirevuRoziLog = L"modules\\VirevuRoziModule\\VirevuRoziModule.log";
    static constexpr const wchar_t* kQuickAttendanceLog = L"modules\\DirazOzorarodedModule\\DirazOzorarodedModule.log";

    // The cockpit and all four outside modules.
    TrayStandIns();

    // The installation folder with its backslash.
    std::wstring Folder() const { return m_files.Root().wstring() + L"\\"; }
    std::wstring PathOf(const std::wstring& relative) const { return m_files.PathOf(relative); }
    // The path of modules\<name>\<name>.dll.
    std::wstring ModulePath(const std::wstring& name) const;
    // A stand-in's log lines, in order.
    std::vector<std::wstring> Log(const std::wstring& relative) const;
    void Write(const std::wstring& relative, const std::wstring& text) { m_files.WriteText(relative, text); }
    void Remove(const std::wstring& relative) const;
    InstallFixture& Files() { return m_files; }

  private:
    InstallFixture m_files;
};

// The tray's shipped text of a key: section "Vidararid" of the installation's Texts.ini.
std::wstring ShippedTrayText(const wchar_t* key);
