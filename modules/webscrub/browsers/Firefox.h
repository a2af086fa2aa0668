#pragma once
// The Firefox back-end: the profile that profiles.ini names first, its
// cookies, downloads, form history and places databases (read in place,
// read-only; cleared in place after a backup) and the files of its disk cache
// below the local application data folder.
//
// The profile path comes from a file the user can write while the cleaner may
// run elevated: a path that is absolute or climbs with ".." is refused, and the
// back-end then reads and clears nothing.
#include "modules/webscrub/browsers/IBrowser.h"

#include <string>

namespace webscrub
{
class CFirefox : public IBrowser
{
  public:
    static constexpr wchar_t kName[] = L"Mozilla Firefox";
    static constexpr wchar_t kExeName[] = L"firefox.exe";
    static constexpr wchar_t kAppPathsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\firefox.exe";

    // The profile of the user this process runs for.
    CFirefox();
    // The profile below the given roaming and local application data folders;
    // an empty roaming folder: no profile, no paths.
    CFirefox(const std::wstring& roamingAppData, const std::wstring& localAppData);

    std::wstring GetName() override { return kName; }
    std::wstring GetExeName() override { return kExeName; }
    bool IsInstalled() override;
    bool SupportsCookies() override { return true; }
    bool SupportsDownloadHistory() override { return true; }
    bool SupportsFormHistory() override { return true; }
    bool SupportsBrowseHistory() override { return true; }
    bool SupportsCache() override { return true; }

    void GetCookiesIntern(ItemList& items) override;
    void GetDownloadHistoryIntern(ItemList& items) override;
    void GetFormHistoryIntern(ItemList& items) override;
    void GetBrowseHistoryIntern(ItemList& items) override;
    void GetCacheIntern(ItemList& items) override;
    void ClearCookiesIntern(ItemList& items) override;
    void ClearDownloadHistoryIntern(ItemList& items) override;
    void ClearFormHistoryIntern(ItemList& items) override;
    void ClearBrowseHistoryIntern(ItemList& items) override;
    void ClearCacheIntern(ItemList& items) override;

    // <roaming>\mozilla\firefox\ with the profile's relative path; empty when refused.
    [[nodiscard]] const std::wstring& GetProfileFolder() const { return m_profileFolder; }
    // <local>\mozilla\firefox\ with the same relative path and cache2\entries\; empty when refused.
    [[nodiscard]] const std::wstring& GetCacheFolder() const { return m_cacheFolder; }

    // The profile path of profiles.ini made relative and safe: "/" turned into
    // "\", "." steps dropped, a trailing backslash when not empty; false for a
    // path that is absolute, names a drive or stream, or holds a ".." step.
    [[nodiscard]] static bool MakeRelativeProfilePath(const std::wstring& value, std::wstring& relative);

  private:
    void ReadDatabase(const wchar_t* file, const wchar_t* statement, bool firstValueKept, ItemList& items) const;
    void ClearDatabase(const wchar_t* file, const wchar_t* statement) const;

    std::wstring m_firefoxFolder;
    std::wstring m_profileFolder;
    std::wstring m_cacheFolder;
};
} // namespace webscrub
