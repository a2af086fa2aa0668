#pragma once
// A back-end whose items are numbers the test sets: it counts reads and clears
// and notes whether the resolve's event was set while it cleared.
#include "modules/webscrub/browsers/IBrowser.h"

#include <array>
#include <string>

namespace WebscrubTests
{
class FakeBrowser : public BrowserCleaner::IBrowser
{
    std::wstring m_name;
    std::wstring m_exeName;

  public:
    FakeBrowser(std::wstring name, std::wstring exeName, std::array<int, BrowserCleaner::kCategoryCount> counts)
        : m_name(std::move(name)), m_exeName(std::move(exeName)), counts(counts)
    {
    }

    std::wstring GetName() override { return m_name; }
    std::wstring GetExeName() override { return m_exeName; }
    bool IsInstalled() override { return true; }
    bool IsRunning() override { return running; }
    void Close() override
    {
        ++closeCalls;
        running = stillRunningAfterClose;
    }
    bool SupportsCookies() override { return true; }
    bool SupportsDownloadHistory() override { return true; }
    bool SupportsFormHistory() override { return true; }
    bool SupportsBrowseHistory() override { return true; }
    bool SupportsCache() override { return !noCache; }

    void GetCookiesIntern(BrowserCleaner::ItemList& items) override { Fill(BrowserCleaner::kCookies, items); }
    void GetDownloadHistoryIntern(BrowserCleaner::ItemList& items) override
    {
        Fill(BrowserCleaner::kDownloadHistory, items);
    }
    void GetFormHistoryIntern(BrowserCleaner::ItemList& items) override { Fill(BrowserCleaner::kFormHistory, items); }
    void GetBrowseHistoryIntern(BrowserCleaner::ItemList& items) override
    {
        Fill(BrowserCleaner::kBrowseHistory, items);
    }
    void GetCacheIntern(BrowserCleaner::ItemList& items) override { Fill(BrowserCleaner::kCache, items); }
    void ClearCookiesIntern(BrowserCleaner::ItemList&) override { Cleared(BrowserCleaner::kCookies); }
    void ClearDownloadHistoryIntern(BrowserCleaner::ItemList&) override { Cleared(BrowserCleaner::kDownloadHistory); }
    void ClearFormHistoryIntern(BrowserCleaner::ItemList&) override { Cleared(BrowserCleaner::kFormHistory); }
    void ClearBrowseHistoryIntern(BrowserCleaner::ItemList&) override { Cleared(BrowserCleaner::kBrowseHistory); }
    void ClearCacheIntern(BrowserCleaner::ItemList&) override { Cleared(BrowserCleaner::kCache); }

    std::array<int, BrowserCleaner::kCategoryCount> counts;
    // What a clear leaves of each category.
    std::array<int, BrowserCleaner::kCategoryCount> leftAfterClear{};
    std::array<int, BrowserCleaner::kCategoryCount> clears{};
    std::array<int, BrowserCleaner::kCategoryCount> reads{};
    bool running = false;
    bool stillRunningAfterClose = false;
    bool noCache = false;
    int closeCalls = 0;
    bool eventSetWhileClearing = false;
    // Faults after adding one item: 1 a C++ exception, 2 an access violation.
    int failFill = 0;

  private:
    void Fill(BrowserCleaner::Category category, BrowserCleaner::ItemList& items);
    void Cleared(BrowserCleaner::Category category);
};
} // namespace WebscrubTests
