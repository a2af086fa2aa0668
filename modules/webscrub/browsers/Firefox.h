#pragma once
// The Firefox back-end: the profile the browser starts with (see
// FirefoxProfiles.h), its cookies, form history and places databases (read in
// place, read-only; cleared in place after a backup) and the files of its disk
// cache. Downloads come from downloads.sqlite where an old profile still has
// one, else from the places the browser keeps them on.
//
// A refused profile path leaves the back-end reading and clearing nothing.
#include "modules/webscrub/browsers/IBrowser.h"

#include <string>
#include <vector>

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
    // an empty roaming folder: no profile, no paths. An absolute profile path
    // counts only inside userFolder (empty: never).
    CFirefox(const std::wstring& roamingAppData, const std::wstring& localAppData,
             const std::wstring& userFolder = std::wstring());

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

    // The chosen profile with a trailing backslash; empty when refused.
    [[nodiscard]] const std::wstring& GetProfileFolder() const { return m_profileFolder; }
    // Its disk cache (cache2\entries\): below the local folder at the profile's
    // relative place, inside an absolute profile itself; empty when refused.
    [[nodiscard]] const std::wstring& GetCacheFolder() const { return m_cacheFolder; }

    [[nodiscard]] static bool MakeRelativeProfilePath(const std::wstring& value, std::wstring& relative);

  private:
    // The database's path in the profile; empty when there is no profile or no such file.
    [[nodiscard]] std::wstring DatabasePath(const wchar_t* file) const;
    [[nodiscard]] bool HasOwnDownloadsFile() const;
    void ReadDatabase(const wchar_t* file, const wchar_t* statement, bool firstValueKept, ItemList& items);
    void ClearDatabaseFile(const wchar_t* file, const std::vector<ClearStatement>& statements);

    std::wstring m_firefoxFolder;
    std::wstring m_allowedFolder;
    std::wstring m_profileFolder;
    std::wstring m_cacheFolder;
};
} // namespace webscrub
