#pragma once
// What the page asks of an uninstall run: the queue its ticks fill, and the
// modal dialog that works the queue off. The page owns one for its whole
// life; tests give it one that records.
//
//   std::unique_ptr<IUninstallRun> run = MakeUninstallRun(database);
//   run->Enqueue(entry);                    // a ProductKey once
//   run->RunBatchUninstallDialog(topLevel); // returns when the dialog closed
#include "modules/common/software/SoftwareProductRecord.h"

#include <windows.h>

#include <memory>
#include <string>

namespace software
{
class CSoftwareProducts;
}

namespace appremover
{
class IUninstallRun
{
  public:
    virtual ~IUninstallRun() = default;
    // False for a ProductKey already queued, or an empty one.
    virtual bool Enqueue(const software::UninstallEntry& entry) = 0;
    virtual void Dequeue(const std::wstring& productKey) = 0;
    [[nodiscard]] virtual int QueueCount() const = 0;
    virtual void ClearQueue() = 0;
    virtual void RunBatchUninstallDialog(HWND owner) = 0;
};

// The uninstaller engine on the database, for the page's whole life.
std::unique_ptr<IUninstallRun> MakeUninstallRun(software::CSoftwareProducts* database);
} // namespace appremover
