#pragma once
// The back-ends whose reading and clearing come later: each knows its name,
// image name and categories, and reports itself not installed until then, so
// the list keeps its fixed order and never shows a browser it cannot clean.
#include "modules/webscrub/browsers/IBrowser.h"

namespace BrowserCleaner
{
class CPendingBrowser : public IBrowser
{
  public:
    bool IsInstalled() override { return false; }
    void GetCookiesIntern(ItemList&) override {}
    void GetDownloadHistoryIntern(ItemList&) override {}
    void GetFormHistoryIntern(ItemList&) override {}
    void GetBrowseHistoryIntern(ItemList&) override {}
    void GetCacheIntern(ItemList&) override {}
    void ClearCookiesIntern(ItemList&) override {}
    void ClearDownloadHistoryIntern(ItemList&) override {}
    void ClearFormHistoryIntern(ItemList&) override {}
    void ClearBrowseHistoryIntern(ItemList&) override {}
    void ClearCacheIntern(ItemList&) override {}
};

class CEdge : public CPendingBrowser
{
  public:
    std::wstring GetName() override { return L"Microsoft Edge"; }
    std::wstring GetExeName() override { return L"MicrosoftEdge.exe"; }
    bool SupportsCookies() override { return true; }
    bool SupportsDownloadHistory() override { return true; }
    bool SupportsBrowseHistory() override { return true; }
    bool SupportsCache() override { return true; }
};

class CFlash : public CPendingBrowser
{
  public:
    std::wstring GetName() override { return L"Macromedia Flash"; }
    std::wstring GetExeName() override { return std::wstring(); }
    bool SupportsBrowseHistory() override { return true; }
};

class CSilverlight : public CPendingBrowser
{
  public:
    std::wstring GetName() override { return L"Microsoft Silverlight"; }
    std::wstring GetExeName() override { return std::wstring(); }
    bool SupportsCookies() override { return true; }
};
} // namespace BrowserCleaner
