#pragma once
// A downloaded driver installer between its check and its start: held open
// for reading, others allowed only to read, so the bytes checked are the
// bytes that run. It must carry the hash the service gave (any case) and a
// valid signature; a file that fails either is deleted.
//
//   CDownloadedInstaller installer(path);
//   if (installer.Verify(package.Sha256, package.DownloadUrl)) { start it; installer.Release(); }
#include "platform/Handles.h"

#include <string>

namespace drivefresh
{
class CDownloadedInstaller
{
  public:
    explicit CDownloadedInstaller(std::wstring path);
    ~CDownloadedInstaller() = default;
    CDownloadedInstaller(const CDownloadedInstaller&) = delete;
    CDownloadedInstaller& operator=(const CDownloadedInstaller&) = delete;

    // False, the file deleted and the failure logged and tracked, for a wrong
    // hash or signature, or a file that could not be held.
    [[nodiscard]] bool Verify(const std::wstring& sha256, const std::wstring& url);
    // Lets the file go: once the installer runs.
    void Release() { m_file.Reset(); }
    [[nodiscard]] bool IsHeld() const { return static_cast<bool>(m_file); }

  private:
    void Reject(const std::wstring& url, const std::wstring& reason);

    std::wstring m_path;
    UniqueFileHandle m_file;
};
} // namespace drivefresh
