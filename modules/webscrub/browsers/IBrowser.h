#pragma once
// One browser (or browser plug-in) the cleaner knows: five categories of
// traces, each with a cached item list, read and cleared inside a guard.
//
//   IBrowser* chrome = CBrowserList::GetInstance().FindByName(L"Google Chrome");
//   ItemList cookies = chrome->GetCookies(false);   // read only when the cache is empty
//   chrome->ClearCookies();                         // clears what the cache describes
//
// A back-end implements the twenty slots below; the public pairs around them
// keep the cache and the guard. The cache is not emptied by a clear: callers
// that want to see what is left read again with refresh.
#include "modules/webscrub/browsers/DatabaseClears.h"
#include "platform/CriticalSection.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace webscrub
{
// Ordered by plain code-unit comparison of the keys.
using ItemList = std::map<std::wstring, std::wstring>;

// Index of a category's item list.
enum Category : int
{
    kCookies = 0,
    kDownloadHistory = 1,
    kFormHistory = 2,
    kBrowseHistory = 3,
    kCache = 4,
    kCategoryCount = 5,
};

// A category as one reading left it: the items, and why the category could
// not be read whole (a database held by a running browser, a damaged file);
// empty when everything there was has been read.
struct CategoryRead
{
    ItemList items;
    std::wstring failure;
};

class IBrowser
{
  public:
    IBrowser() = default;
    IBrowser(const IBrowser&) = delete;
    IBrowser& operator=(const IBrowser&) = delete;

    virtual std::wstring GetName() = 0;
    // May be empty: then the browser never counts as running.
    virtual std::wstring GetExeName() = 0;
    virtual bool IsInstalled() = 0;
    virtual bool IsRunning();
    // Asks every other process of the image name to close, ending it after 1000 ms.
    virtual void Close();
    virtual bool SupportsCookies() { return false; }
    virtual bool SupportsDownloadHistory() { return false; }
    virtual bool SupportsFormHistory() { return false; }
    virtual bool SupportsBrowseHistory() { return false; }
    virtual bool SupportsCache() { return false; }

    // Each gets its own item list of that category.
    virtual void GetCookiesIntern(ItemList& items) = 0;
    virtual void GetDownloadHistoryIntern(ItemList& items) = 0;
    virtual void GetFormHistoryIntern(ItemList& items) = 0;
    virtual void GetBrowseHistoryIntern(ItemList& items) = 0;
    virtual void GetCacheIntern(ItemList& items) = 0;
    virtual void ClearCookiesIntern(ItemList& items) = 0;
    virtual void ClearDownloadHistoryIntern(ItemList& items) = 0;
    virtual void ClearFormHistoryIntern(ItemList& items) = 0;
    virtual void ClearBrowseHistoryIntern(ItemList& items) = 0;
    virtual void ClearCacheIntern(ItemList& items) = 0;

    virtual ~IBrowser() = default;

    // A copy of the list, read again first when it is empty or refresh is set.
    ItemList GetCookies(bool refresh) { return Get(kCookies, refresh); }
    ItemList GetDownloadHistory(bool refresh) { return Get(kDownloadHistory, refresh); }
    ItemList GetFormHistory(bool refresh) { return Get(kFormHistory, refresh); }
    ItemList GetBrowseHistory(bool refresh) { return Get(kBrowseHistory, refresh); }
    ItemList GetCache(bool refresh) { return Get(kCache, refresh); }
    // Clears the category when its list holds anything.
    void ClearCookies() { Clear(kCookies); }
    void ClearDownloadHistory() { Clear(kDownloadHistory); }
    void ClearFormHistory() { Clear(kFormHistory); }
    void ClearBrowseHistory() { Clear(kBrowseHistory); }
    void ClearCache() { Clear(kCache); }

    ItemList Get(Category category, bool refresh);
    // As Get, with what kept the last reading of the category from reading it whole.
    CategoryRead Read(Category category, bool refresh);
    void Clear(Category category);
    // Clears the categories (those with items) as one: a database file they
    // share is backed up once and changed in one transaction, while each
    // category still runs in its own guard and fails on its own.
    void ClearTogether(const std::vector<Category>& categories);
    // Why the last clear left something of the category as it was (a database
    // busy with another program's write: "History: in use by another program
    // (SQLITE_BUSY)"); empty when every clear of it went through.
    [[nodiscard]] std::wstring ClearFailure(Category category);
    // What the last clear's database work cost.
    [[nodiscard]] ClearTimes GetLastClearTimes() const { return m_lastClearTimes; }

  protected:
    // How a back-end's clear changes a database: gathered while a clear runs,
    // carried out when all its categories have named theirs.
    void ClearDatabase(DatabaseClear clear);
    // For a fill: the category being read cannot be read whole, and why (an
    // empty reason notes nothing). An unread category is never "nothing
    // found": the check says it was incomplete.
    void NoteReadFailure(const std::wstring& reason);

  private:
    void Fill(Category category, ItemList& items);
    void ClearIntern(Category category, ItemList& items);

    std::array<ItemList, kCategoryCount> m_lists;
    std::array<std::wstring, kCategoryCount> m_readFailures;
    std::array<std::wstring, kCategoryCount> m_clearFailures;
    // The category a fill is reading, or a clear gathering; written only while the lock is held.
    Category m_filling = kCategoryCount;
    Category m_clearing = kCategoryCount;
    CDatabaseClears m_pendingClears;
    bool m_gathering = false;
    ClearTimes m_lastClearTimes;
    // The module's workers and the vidararid's thread share the back-ends.
    CCriticalSection m_lock;
};

// Names and titles compare without regard to case.
[[nodiscard]] bool SameText(const std::wstring& left, const std::wstring& right);

// Runs work so that neither a C++ exception nor a platform fault (access
// violation and the like) escapes it; false when it did not end normally.
// The failure is written to the trace log under the operation's name.
bool RunGuarded(const char* operation, const std::function<void()>& work);
} // namespace webscrub
