#pragma once
// A throw-away installation for one bundle test: the plain host program with
// the trace and report logger libraries, one product DLL, test sub-modules
// under the names the test chooses, install.cfg and the language texts. Its
// settings key (HKLM, 32-bit view, below a company word of its own) is
// removed with the installation.
#include "tests/support/InstallFixture.h"

#include <windows.h>

#include <string>
#include <vector>

class BundleInstallation
{
  public:
    // installLines: further lines of install.cfg's [install] section ("ExclModule=...").
    explicit BundleInstallation(const std::wstring& product, const std::wstring& installLines = L"");
    ~BundleInstallation();
    BundleInstallation(const BundleInstallation&) = delete;
    BundleInstallation& operator=(const BundleInstallation&) = delete;

    // modules\<name>\<name>.dll, a copy of the test sub-module, set up by the
    // lines of its testmodule.ini [module] section.
    void AddSubModule(const std::wstring& name, const std::wstring& settings = L"");
    // An unsigned DLL where the sub-module would be.
    void AddUnsignedSubModule(const std::wstring& name);
    // A sub-module folder without its DLL.
    void AddEmptySubModuleFolder(const std::wstring& name);
    void WriteTexts(const std::wstring& texts);

    // What a picture of a shipped-look page shows (the product installation's
    // files; the program depends on altivo_installation): the shipped
    // Texts.ini with the main program's section named for the program that
    // shows the page, and sub-modules with the captions of the shipped modules
    // of their names.
    void WriteShippedTexts(const std::wstring& programSection);
    void AddShippedSubModule(const std::wstring& name, const std::wstring& settings = L"");

    // The installation itself, for programs other than the plain bundle host.
    InstallFixture& Fixture() { return m_fixture; }

    // Runs the host with the commands; its printed lines, or one line saying how it ended.
    std::vector<std::string> Run(const std::vector<std::wstring>& commands) const;

    std::string SubModuleCalls() const;   // submodules.log
    std::string ReportTranscript() const; // the report logger's reports.log
    std::string TraceLog() const;

    // The [install] company word: a product placeholder.
    std::string CompanyWord() const { return std::string(m_company.begin(), m_company.end()); }
    // The settings key below HKLM in the 32-bit view.
    const std::wstring& SettingsKey() const { return m_settingsKey; }
    // The value's type and bytes; type 0 when it is missing.
    DWORD ReadValue(const std::wstring& name, std::vector<BYTE>& data) const;
    void WriteValue(const std::wstring& name, DWORD type, const std::vector<BYTE>& data) const;

  private:
    InstallFixture m_fixture;
    std::wstring m_company;
    std::wstring m_settingsKey;
};

// The default language texts of an installation.
extern const wchar_t kDefaultTexts[];

// The shipped product words (product.cfg) as lines of install.cfg's [install]
// section, all but the company word, which keeps an installation's settings
// key its own: BundleInstallation install(product, ShippedProductWords()).
std::wstring ShippedProductWords();
