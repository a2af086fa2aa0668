#include "modules/appremover/page/UninstallRun.h"

#include "modules/appremover/engine/Uninstaller.h"

#include "outside/crashhandler/include/CrashHandler.h"

namespace appremover
{
namespace
{
// The page's queue is the uninstaller engine's own. The dialog that works
// it off is not here yet, so a start only says so.
class EngineUninstallRun : public IUninstallRun
{
  public:
    explicit EngineUninstallRun(softrefresh::CSoftwareProducts* database) : m_engine(database) {}
    bool Enqueue(const softrefresh::UninstallEntry& entry) override
    {
        return !entry.ProductKey.empty() && m_engine.Enqueue(entry);
    }
    void Dequeue(const std::wstring& productKey) override { m_engine.Dequeue(productKey); }
    int QueueCount() const override { return m_engine.QueueCount(); }
    void ClearQueue() override { m_engine.ClearQueue(); }
    void RunBatchUninstallDialog(HWND) override
    {
        CrashHandlerTraceW(TraceLevel::kInfo, L"UNIN ### %d queued programs: no uninstall dialog in this build",
                           m_engine.QueueCount());
    }

  private:
    CUninstaller m_engine;
};
} // namespace

std::unique_ptr<IUninstallRun> MakeUninstallRun(softrefresh::CSoftwareProducts* database)
{
    return std::make_unique<EngineUninstallRun>(database);
}
} // namespace appremover
