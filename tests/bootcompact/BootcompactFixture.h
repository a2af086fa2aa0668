#pragma once
// What the Bootcompact tests share: UTF-16 bytes of a text, and the values of
// an INI object as one comparable list.
#include "bootcompact/core/BootFlow.h"
#include "bootcompact/core/NtIniFile.h"
#include "bootcompact/harness/HarnessLayer.h"
#include "tests/support/SandboxFolder.h"

#include <map>
#include <string>
#include <vector>

namespace bootcompact_test
{
// UTF-16LE bytes of a text (with FF FE in front when bom).
std::string Utf16Le(const std::wstring& text, bool bom = false);
// The same text with every byte pair swapped.
std::string Utf16Be(const std::wstring& text);
// "section|key=value" for every key read through the object's own lookups.
std::vector<std::wstring> ValuesOf(bootcompact::NtIniFile& ini,
                                   const std::vector<std::pair<std::wstring, std::wstring>>& keys);
// The text of a key of a section, or "<absent>".
std::wstring Value(bootcompact::NtIniFile& ini, const wchar_t* section, const wchar_t* key);

// A Windows folder in a sandbox with three listed hives and their logs, decoys
// beside them, a boot status file (SYSTEMROOT points here while the fixture
// lives) and a configuration file as Hivetidy leaves it:
//   config\SOFTWARE (+ .log1, loaded), config\SYSTEM (+ .log1, .log2, loaded),
//   Users\u\NTUSER.DAT (+ .log1, not loaded at boot);
//   decoys config\SOFTWARE.bak, config\RegBack\SOFTWARE, config\DEFAULT (not listed).
class HiveFixture
{
  public:
    static constexpr wchar_t kSession[] = L"2026-12-15 09-05-07";
    HiveFixture();
    ~HiveFixture();
    HiveFixture(const HiveFixture&) = delete;
    HiveFixture& operator=(const HiveFixture&) = delete;

    // A path below the sandbox, and its form as a hive list gives it.
    [[nodiscard]] std::wstring Path(const std::wstring& relative = std::wstring()) const
    {
        return folder.Path(relative);
    }
    [[nodiscard]] std::wstring Device(const std::wstring& relative) const;
    void SetMode(const std::wstring& mode);
    void SetKey(const wchar_t* section, const wchar_t* key, const std::wstring& value);
    [[nodiscard]] std::wstring Key(const wchar_t* section, const wchar_t* key);
    // The Session keys after Mode, in file order ("key=value").
    [[nodiscard]] std::vector<std::wstring> StatusKeys();
    // One boot: the program started from BootExecute, then the restart or the load.
    void Boot(bootcompact::HarnessLayer& layer);
    [[nodiscard]] bool Restarted(bootcompact::HarnessLayer& layer) const;
    [[nodiscard]] bool BootMarked() const;
    // Every file below the sandbox with its bytes.
    [[nodiscard]] std::map<std::wstring, std::string> Snapshot() const;
    // A text with the sandbox's paths and the durations made fixed, for golden files.
    [[nodiscard]] std::string Neutral(const std::string& text) const;

    TestSupport::SandboxFolder folder;
    std::wstring config;
    std::wstring log;

  private:
    std::wstring m_systemRoot;
};
} // namespace bootcompact_test
