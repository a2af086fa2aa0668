#include "modules/appremover/page/UninstallRun.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/CriticalSection.h"

#include <algorithm>
#include <vector>

namespace appremover
{
namespace
{
// The queue of ticked programs, copies keyed by ProductKey; the dialog that
// runs their uninstallers is not here yet, so a start only says so.
class QueuedUninstallRun : public IUninstallRun
{
  public:
    bool Enqueue(const softrefresh::UninstallEntry& entry) override
    {
        CSingleLock lock(m_lock);
        if (entry.ProductKey.empty() || Find(entry.ProductKey) != m_queue.end())
            return false;
        m_queue.push_back(entry);
        return true;
    }
    void Dequeue(const std::wstring& productKey) override
    {
        CSingleLock lock(m_lock);
        const auto found = Find(productKey);
        if (found != m_queue.end())
            m_queue.erase(found);
    }
    int QueueCount() const override
    {
        CSingleLock lock(m_lock);
        return static_cast<int>(m_queue.size());
    }
    void ClearQueue() override
    {
        CSingleLock lock(m_lock);
        m_queue.clear();
    }
    void RunBatchUninstallDialog(HWND) override
    {
        CrashHandlerTraceW(TraceLevel::kInfo, L"UNIN ### %d queued programs: no uninstall dialog in this build",
                           QueueCount());
    }

  private:
    std::vector<softrefresh::UninstallEntry>::iterator Find(const std::wstring& productKey)
    {
        return std::find_if(m_queue.begin(), m_queue.end(),
                            [&](const softrefresh::UninstallEntry& queued) { return queued.ProductKey == productKey; });
    }

    mutable CCriticalSection m_lock;
    std::vector<softrefresh::UninstallEntry> m_queue;
};
} // namespace

std::unique_ptr<IUninstallRun> MakeUninstallRun(softrefresh::CSoftwareProducts*)
{
    return std::make_unique<QueuedUninstallRun>();
}
} // namespace appremover
