#pragma once
// A downloaded driver installer between its download and its start: fetched
// into a held folder of its own (`CheckedDownload`), then held open for
// reading, others allowed only to read, so the bytes checked are the bytes
// that run. It must carry the hash the service gave (any case) and a valid
// signature; a file that fails either is deleted, as is one never started.
//
//   CDownloadedInstaller installer;
//   installer.Download().Prepare(...) && installer.Download().Fetch(...);
//   if (installer.Verify(package.Sha256, package.DownloadUrl)) {
//       ... later: if (installer.StillChecked()) { start it; installer.Release(); } }
#include "modules/common/download/CheckedDownload.h"

#include <string>

namespace drivefresh
{
class CDownloadedInstaller
{
  public:
    CDownloadedInstaller() = default;
    CDownloadedInstaller(const CDownloadedInstaller&) = delete;
    CDownloadedInstaller& operator=(const CDownloadedInstaller&) = delete;

    // Where the file is made and fetched before Verify.
    [[nodiscard]] CheckedDownload& Download() { return m_download; }
    [[nodiscard]] const std::wstring& Path() const { return m_download.Path(); }

    // False, the file deleted and the failure logged and tracked, for a wrong
    // hash or signature, or a file that could not be held.
    [[nodiscard]] bool Verify(const std::wstring& sha256, const std::wstring& url);
    // Just before the start: still held, at its place, with the checked hash.
    [[nodiscard]] bool StillChecked() const { return m_download.StillChecked(); }
    // Lets the file go and keeps it: once the installer runs.
    void Release() { m_download.Release(); }
    [[nodiscard]] bool IsHeld() const { return m_download.IsChecked(); }

  private:
    void Reject(const std::wstring& url, const std::wstring& reason);

    CheckedDownload m_download;
};
} // namespace drivefresh
