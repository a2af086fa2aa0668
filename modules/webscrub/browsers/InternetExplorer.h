#pragma once
// The Internet Explorer back-end: one category, the cache, which stands for
// everything the system's internet cache and URL history keep. It counts the
// files of the user's cookies, history and temporary internet files folders
// (never a desktop.ini); clearing purges the internet cache (its cookie
// entries kept), clears the URL history, deletes the counted files and purges
// once more.
#include "modules/webscrub/browsers/IBrowser.h"
#include "platform/ThreadParam.h"

#include <string>
#include <vector>

namespace webscrub
{
class CInternetExplorer : public ThreadParam, public IBrowser
{
  public:
    static constexpr wchar_t kName[] = L"Microsoft Internet Explorer";
    static constexpr wchar_t kExeName[] = L"iexplore.exe";

    // The folders of the user this process runs for.
    CInternetExplorer();
    // The cookies, history and temporary internet files folders, in that order;
    // an empty one is left out.
    CInternetExplorer(const std::wstring& cookies, const std::wstring& history, const std::wstring& internetCache);

    std::wstring GetName() override { return kName; }
    std::wstring GetExeName() override { return kExeName; }
    bool IsInstalled() override { return true; }
    bool SupportsCache() override { return true; }

    void GetCookiesIntern(ItemList&) override {}
    void GetDownloadHistoryIntern(ItemList&) override {}
    void GetFormHistoryIntern(ItemList&) override {}
    void GetBrowseHistoryIntern(ItemList&) override {}
    void GetCacheIntern(ItemList& items) override;
    void ClearCookiesIntern(ItemList&) override {}
    void ClearDownloadHistoryIntern(ItemList&) override {}
    void ClearFormHistoryIntern(ItemList&) override {}
    void ClearBrowseHistoryIntern(ItemList&) override {}
    void ClearCacheIntern(ItemList& items) override;

    // Deletes every entry of the internet cache but the cookie entries; the
    // number of entries deleted.
    static size_t PurgeInternetCache();

  private:
    std::vector<std::wstring> m_folders;
};
} // namespace webscrub
