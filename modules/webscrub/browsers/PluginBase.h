#pragma once
// What the plug-in back-ends share: no program that runs (so the module never
// closes one), and empty fill and clear operations for the categories a
// plug-in does not keep.
#include "modules/webscrub/browsers/IBrowser.h"

#include <string>

namespace webscrub
{
// The fill and clear operations a plug-in does not support.
class CPluginBase : public IBrowser
{
  public:
    std::wstring GetExeName() override { return std::wstring(); }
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

} // namespace webscrub
