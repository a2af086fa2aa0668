#pragma once
// The two places of the system's library search that anyone can write to, the
// current folder and a folder on PATH, made sandboxes of the test's own while
// the object lives: a library planted there must never be the one loaded.
#include "tests/support/SandboxFolder.h"

#include <string>

namespace TestSupport
{
class PlantedSearchFolders
{
  public:
    // Copies the file into both folders under the name.
    PlantedSearchFolders(const std::wstring& file, const std::wstring& name);
    ~PlantedSearchFolders();
    PlantedSearchFolders(const PlantedSearchFolders&) = delete;
    PlantedSearchFolders& operator=(const PlantedSearchFolders&) = delete;

    // False when a copy, the current folder or PATH could not be set.
    [[nodiscard]] bool Ready() const { return m_ready; }
    [[nodiscard]] const SandboxFolder& Current() const { return m_current; }
    [[nodiscard]] const SandboxFolder& OnPath() const { return m_onPath; }

  private:
    SandboxFolder m_current;
    SandboxFolder m_onPath;
    std::wstring m_previousFolder;
    std::wstring m_previousPath;
    bool m_ready = false;
};
} // namespace TestSupport
