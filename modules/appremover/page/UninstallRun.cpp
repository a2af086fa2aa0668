#include "modules/appremover/page/UninstallRun.h"

#include "modules/appremover/dialog/UninstallerDlg.h"
#include "modules/appremover/engine/Uninstaller.h"
#include "modules/common/software/SoftwareProducts.h"

namespace appremover
{
namespace
{
// The page's queue is the uninstaller engine's own; the dialog works it off.
class EngineUninstallRun : public IUninstallRun
{
  public:
    explicit EngineUninstallRun(software::CSoftwareProducts* database) : m_database(database), m_engine(database) {}
    bool Enqueue(const software::UninstallEntry& entry) override
    {
        return !entry.ProductKey.empty() && m_engine.Enqueue(entry);
    }
    void Dequeue(const std::wstring& productKey) override { m_engine.Dequeue(productKey); }
    int QueueCount() const override { return m_engine.QueueCount(); }
    void ClearQueue() override { m_engine.ClearQueue(); }
    void RunBatchUninstallDialog(HWND owner) override
    {
        {
            CUninstallerDlg dialog(&m_engine, owner);
            (void)dialog.DoModal();
        }
        // The service hears of what this run removed, on a worker of the database.
        if (m_database != nullptr)
            (void)m_database->StartUninstallFeedback();
    }

  private:
    software::CSoftwareProducts* m_database;
    CUninstaller m_engine;
};
} // namespace

std::unique_ptr<IUninstallRun> MakeUninstallRun(software::CSoftwareProducts* database)
{
    return std::make_unique<EngineUninstallRun>(database);
}
} // namespace appremover
