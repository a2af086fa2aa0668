#pragma once
// A back-end whose items are numbers the test sets: it counts reads and clears
// and notes whether the resolve's event was set while it cleared.
#include "modules/webscrub/browsers/IBrowser.h"

#include <array>
#include <string>

namespace WebscrubTests
{
class FakeBrowser : public webscrub::IBrowser
{
    std::wstring m_name;
    std::wstring m_exeName;

  public:
    FakeBrowser(std::wstring name, std::wstring exeName, std::array<int, webscrub::kCategoryCount> counts)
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

    void GetCookiesIntern(webscrub::ItemList& items) override { Fill(webscrub::kCookies, items); }
    void GetDownloadHistoryIntern(webscrub::ItemList& items) override { Fill(webscrub::kDownloadHistory, items); }
    void GetFormHistoryIntern(webscrub::ItemList& items) override { Fill(webscrub::kFormHistory, items); }
    void GetBrowseHistoryIntern(webscrub::ItemList& items) override { Fill(webscrub::kBrowseHistory, items); }
    void GetCacheIntern(webscrub::ItemList& items) override { Fill(webscrub::kCache, items); }
    void ClearCookiesIntern(webscrub::ItemList&) override { Cleared(webscrub::kCookies); }
    void ClearDownloadHistoryIntern(webscrub::ItemList&) override { Cleared(webscrub::kDownloadHistory); }
    void ClearFormHistoryIntern(webscrub::ItemList&) override { Cleared(webscrub::kFormHistory); }
    void ClearBrowseHistoryIntern(webscrub::ItemList&) override { Cleared(webscrub::kBrowseHistory); }
    void ClearCacheIntern(webscrub::ItemList&) override { Cleared(webscrub::kCache); }

    std::array<int, webscrub::kCategoryCount> counts;
    // What a clear leaves of each category.
    std::array<int, webscrub::kCategoryCount> leftAfterClear{};
    std::array<int, webscrub::kCategoryCount> clears{};
    std::array<int, webscrub::kCategoryCount> reads{};
    bool running = false;
    bool stillRunningAfterClose = false;
    bool noCache = false;
    int closeCalls = 0;
    bool eventSetWhileClearing = false;
    // Faults after adding one item: 1 a C++ exception, 2 an access violation.
    int failFill = 0;
    // Categories read as a locked database is: noted as not read, with this reason.
    std::array<std::wstring, webscrub::kCategoryCount> readFailures{};

  private:
    void Fill(webscrub::Category category, webscrub::ItemList& items);
    void Cleared(webscrub::Category category);
};
} // namespace WebscrubTests
