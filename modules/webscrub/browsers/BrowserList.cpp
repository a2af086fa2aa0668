/*
 * Builds the back-ends once, keeps those that report themselves installed and answers lookups from
 * that list. The public lookups take the lock and then call FillOnce, so whichever comes first
 * does the building and the others wait for it. Callers get plain pointers that the list does not
 * free.
 */
#include "modules/webscrub/browsers/BrowserList.h"

#include "modules/webscrub/browsers/Chrome.h"
#include "modules/webscrub/browsers/Edge.h"
#include "modules/webscrub/browsers/Firefox.h"
#include "modules/webscrub/browsers/Flash.h"
#include "modules/webscrub/browsers/InternetExplorer.h"
#include "modules/webscrub/browsers/Silverlight.h"

#include <windows.h>

#include <memory>

namespace webscrub
{
CBrowserList& CBrowserList::GetInstance()
{
    // Never destroyed: back-ends may still be in use by threads that outlive static destruction.
    static CBrowserList* instance = new CBrowserList;
    return *instance;
}

// Does nothing once m_filled is set, also when no browser was found or a test supplied the list.
void CBrowserList::FillOnce()
{
    if (m_filled)
        return;
    std::unique_ptr<IBrowser> created[] = {std::make_unique<CChrome>(),           std::make_unique<CEdge>(),
                                           std::make_unique<CFirefox>(),          std::make_unique<CFlash>(),
                                           std::make_unique<CInternetExplorer>(), std::make_unique<CSilverlight>()};
    for (auto& browser : created)
    {
        // release hands the object to the list for good; a back-end that is not installed is
        // destroyed with the array on return.
        if (browser->IsInstalled())
            m_browsers.push_back(browser.release());
    }
    m_filled = true;
    ++m_fillCount;
}

std::vector<IBrowser*> CBrowserList::GetBrowsers()
{
    CSingleLock lock(m_lock);
    FillOnce();
    return m_browsers;
}

IBrowser* CBrowserList::FindByName(const std::wstring& name)
{
    CSingleLock lock(m_lock);
    FillOnce();
    // The loop runs on after a match, so a later back-end with the same name replaces an earlier
    // one.
    IBrowser* found = nullptr;
    for (IBrowser* browser : m_browsers)
    {
        if (SameText(browser->GetName(), name))
            found = browser;
    }
    return found;
}

IBrowser* CBrowserList::FindByExeName(const std::wstring& exeName)
{
    CSingleLock lock(m_lock);
    FillOnce();
    for (IBrowser* browser : m_browsers)
    {
        if (SameText(browser->GetExeName(), exeName))
            return browser;
    }
    return nullptr;
}

void CBrowserList::ReplaceForTests(const std::vector<IBrowser*>& browsers)
{
    CSingleLock lock(m_lock);
    m_browsers = browsers;
    // Marks the list as decided, so FillOnce adds no real back-ends to it; the fill count stays as
    // it was.
    m_filled = true;
}

void CBrowserList::ResetForTests()
{
    CSingleLock lock(m_lock);
    m_browsers.clear();
    m_filled = false;
    m_fillCount = 0;
}
} // namespace webscrub
