#pragma once
// What the uninstaller engine tells the one who drives it. Both are called on
// the engine's worker threads: an implementation records what it needs and
// posts to its own thread; it never touches a window there.
#include "modules/common/software/SoftwareProductRecord.h"

namespace appremover
{
class IUninstallerBatchHost
{
  public:
    // The batch thread is about to run this program's quiet uninstaller.
    virtual void OnUninstallStart(const software::UninstallEntry& entry) = 0;
    // Its run and the database's clean-up are done; an empty ProductKey means the program is gone.
    virtual void OnUninstallEnd(const software::UninstallEntry& entry) = 0;

  protected:
    ~IUninstallerBatchHost() = default;
};

class IUninstallerManualHost
{
  public:
    // The single thread is about to run this program's interactive uninstaller.
    virtual void OnUninstallStart(const software::UninstallEntry& entry) = 0;
    virtual void OnUninstallEnd(const software::UninstallEntry& entry) = 0;

  protected:
    ~IUninstallerManualHost() = default;
};
} // namespace appremover
