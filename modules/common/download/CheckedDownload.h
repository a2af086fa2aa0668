#pragma once
// A downloaded installer that runs only as it was checked. The modules that
// download run elevated, and the temporary folder is one other programs of the
// user write to, so the file lives in a folder of its own that only this
// process's owner may change, held from its making to the start:
//
//   CheckedDownload download;
//   if (download.Prepare(DownloadTemporaryFolder(), L"softrefresh-", fileName) &&  // own folder, held
//       download.Fetch(http, url, port, limit, &cancel) &&                        // streamed, bounded
//       download.Check(sha256))                                                   // held, hashed
//   ...later, just before the start:
//   if (download.StillChecked()) { start download.Path(); download.Release(); }
//
// Whatever fails on the way, and a download destroyed before Release (or
// Discarded), leaves neither file nor folder.
#include "foundation/files/HeldFolders.h"
#include "platform/Handles.h"
#include "platform/PlatformString.h"

#include <wininet.h>

#include <atomic>
#include <cstdint>
#include <string>

class CZoHTTPComunicator;

// What a download may take when its service names no size: the largest driver
// packages come close to 1 GiB.
constexpr uint64_t kMaxDownloadBytes = 2ull * 1024 * 1024 * 1024;

// The size the service announced (bytes; 0 or less: none), else kMaxDownloadBytes.
[[nodiscard]] uint64_t DownloadLimitFor(int64_t announcedBytes);

// The process's temporary folder with its trailing backslash; empty when it cannot be read.
[[nodiscard]] std::wstring DownloadTemporaryFolder();

class CheckedDownload
{
  public:
    CheckedDownload() = default;
    ~CheckedDownload();
    CheckedDownload(const CheckedDownload&) = delete;
    CheckedDownload& operator=(const CheckedDownload&) = delete;

    // A new folder below temporaryFolder (with its backslash), named with the
    // prefix and a fresh GUID, whose access list lets only this process's
    // owner (and the system) change it and everyone else read it; held with
    // every folder above it. fileName must be a plain file name.
    [[nodiscard]] bool Prepare(const std::wstring& temporaryFolder, const wchar_t* prefix,
                               const std::wstring& fileName);
    // Streams the answer of url into a new file of the folder, at most limit
    // bytes; false (the file deleted) past the limit, on a cancel or any failure.
    [[nodiscard]] bool Fetch(CZoHTTPComunicator& http, const CString& url, INTERNET_PORT port, uint64_t limit,
                             const std::atomic<bool>* cancel);
    // Holds the file against writers and compares its SHA-256 (any case);
    // false, the file deleted, when it differs or the file cannot be held.
    [[nodiscard]] bool Check(const std::wstring& sha256);
    // Just before the start: the file is still held, still at its path
    // (through its handle's final path) and still has the checked hash.
    [[nodiscard]] bool StillChecked() const;
    [[nodiscard]] bool IsChecked() const { return static_cast<bool>(m_file); }

    [[nodiscard]] const std::wstring& Path() const { return m_path; }
    [[nodiscard]] const std::wstring& Folder() const { return m_folder; }

    // Lets file and folder go and keeps them: the installer runs from them.
    void Release();
    // Lets go and deletes the file and the folder.
    void Discard();

  private:
    std::wstring m_folder;
    std::wstring m_path;
    std::wstring m_hash;
    HeldFolders m_heldFolders;
    UniqueFileHandle m_file;
};
