#pragma once
// The Edge back-end: the files of its application package folder, sorted into
// cookies, download history, browse history and cache by folder and file
// masks. A file under DownloadHistory is never browse history.
#include "modules/webscrub/browsers/IBrowser.h"

#include <string>

namespace webscrub
{
class CEdge : public IBrowser
{
  public:
    static constexpr wchar_t kName[] = L"Microsoft Edge";
    static constexpr wchar_t kExeName[] = L"MicrosoftEdge.exe";

    // The package of the user this process runs for.
    CEdge();
    // The package below the given local application data folder; empty: none.
    explicit CEdge(const std::wstring& localAppData);

    std::wstring GetName() override { return kName; }
    std::wstring GetExeName() override { return kExeName; }
    bool IsInstalled() override;
    bool SupportsCookies() override { return true; }
    bool SupportsDownloadHistory() override { return true; }
    bool SupportsBrowseHistory() override { return true; }
    bool SupportsCache() override { return true; }

    void GetCookiesIntern(ItemList& items) override;
    void GetDownloadHistoryIntern(ItemList& items) override;
    void GetFormHistoryIntern(ItemList&) override {}
    void GetBrowseHistoryIntern(ItemList& items) override;
    void GetCacheIntern(ItemList& items) override;
    void ClearCookiesIntern(ItemList& items) override;
    void ClearDownloadHistoryIntern(ItemList& items) override;
    void ClearFormHistoryIntern(ItemList&) override {}
    void ClearBrowseHistoryIntern(ItemList& items) override;
    void ClearCacheIntern(ItemList& items) override;

    [[nodiscard]] const std::wstring& GetPackageFolder() const { return m_packageFolder; }

  private:
    void Delete(const ItemList& items) const;

    std::wstring m_packageFolder;
};
} // namespace webscrub
