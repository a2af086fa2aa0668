#pragma once
// What the undelete page hears from its module object, in slot order after the
// destructor. Calls come on the module's worker or resolve thread: a page posts
// them to its own window.
class IFilerescueHost
{
  public:
    virtual ~IFilerescueHost() = default;
    // The whole percent of a running restore.
    virtual void OnRestoreProgress(int percent) = 0;
    // After every check, also a cancelled one.
    virtual void OnCheckFinished() = 0;
    // Exactly once per restore, also after a cancel or a refusal.
    virtual void OnRestoreFinished(bool allRestored, int restoredCount) = 0;
};
