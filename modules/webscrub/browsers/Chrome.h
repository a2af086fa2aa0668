#pragma once
// The Chrome back-end: the default profile's History, Cookies (in the Network
// folder since the browser moved them there, else beside History) and Web Data
// databases (read on a " copy" beside each file, cleared in place) and the
// files of its cache folders.
#include "modules/webscrub/browsers/IBrowser.h"

#include <string>

namespace webscrub
{
class CChrome : public IBrowser
{
  public:
    static constexpr wchar_t kName[] = L"Google Chrome";
    static constexpr wchar_t kExeName[] = L"chrome.exe";
    static constexpr wchar_t kAppPathsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe";

    // The profile of the user this process runs for.
    CChrome();
    // The profile below the given local application data folder; empty: no folder, no paths.
    explicit CChrome(const std::wstring& localAppData);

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

    [[nodiscard]] const std::wstring& GetHistoryPath() const { return m_historyFile; }
    // Network\Cookies when it exists, else Cookies: the file the browser uses.
    [[nodiscard]] const std::wstring& GetCookiesPath() const;
    [[nodiscard]] const std::wstring& GetWebDataPath() const { return m_webDataFile; }
    [[nodiscard]] const std::wstring& GetUserDataFolder() const { return m_userDataFolder; }

  private:
    std::wstring m_historyFile;
    std::wstring m_cookiesFile;
    std::wstring m_networkCookiesFile;
    std::wstring m_webDataFile;
    std::wstring m_userDataFolder;
};
} // namespace webscrub
