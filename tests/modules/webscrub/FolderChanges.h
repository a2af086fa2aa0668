#pragma once
// The changes the system reports below a folder while the object lives, in
// the order reported: "added <name>", "removed <name>", "modified <name>",
// "renamed <old>", "renamed to <new>", each name relative to the folder. It
// shows what happened in between, such as a copy made and removed again.
#include "platform/Handles.h"

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace WebscrubTests
{
class FolderChanges
{
  public:
    // Returns once the watch is in place: every change after it is seen.
    explicit FolderChanges(const std::wstring& folder);
    ~FolderChanges();
    FolderChanges(const FolderChanges&) = delete;
    FolderChanges& operator=(const FolderChanges&) = delete;

    [[nodiscard]] std::vector<std::wstring> Seen() const;
    // One change a line, for a failure's message.
    [[nodiscard]] std::wstring Text() const;

  private:
    void Watch();

    UniqueFileHandle m_folder;
    UniqueHandle m_stop;
    UniqueHandle m_armed;
    mutable std::mutex m_lock;
    std::vector<std::wstring> m_seen;
    std::thread m_thread;
};
} // namespace WebscrubTests
