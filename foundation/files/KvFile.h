#pragma once
// KvFile: one file opened for writing, answering every call with a status.
//
//   KvOSAL::KvFile file(path);
//   if (file.Open() == KvOSAL::KvFileStatus::kSuccess) { file.Write(bytes, count); file.Close(); }
//
// Setting a time on a closed object opens the existing file for that call
// only; it never creates one.
#include "foundation/paths/KvPath.h"

#include <memory>
#include <windows.h>

namespace KvOSAL
{
namespace KvFileStatus
{
constexpr DWORD kSuccess = 0;
constexpr DWORD kFailed = 1;
constexpr DWORD kNotFound = 3;
constexpr DWORD kAlreadyExists = 4;
constexpr DWORD kReadOnly = 5;
constexpr DWORD kNotOpen = 8;
} // namespace KvFileStatus

class KvFile
{
  public:
    KvFile();
    explicit KvFile(const KvPath& path);
    virtual ~KvFile();
    KvFile(const KvFile&) = delete;
    KvFile& operator=(const KvFile&) = delete;

    // Write access, others may read and write; created when missing.
    [[nodiscard]] DWORD Open();
    // The mode is not read: every open is the one above.
    [[nodiscard]] DWORD Open(DWORD mode);
    DWORD Close();

    [[nodiscard]] DWORD SeekToBegin();
    [[nodiscard]] DWORD SeekToEnd();
    // origin: FILE_BEGIN, FILE_CURRENT or FILE_END.
    [[nodiscard]] DWORD Seek(LONGLONG distance, DWORD origin);
    [[nodiscard]] DWORD GetPosition(ULONGLONG& position) const;
    [[nodiscard]] DWORD SetEndOfFile();
    [[nodiscard]] DWORD Write(const void* buffer, DWORD count, DWORD* written = nullptr);
    [[nodiscard]] DWORD Read(void* buffer, DWORD count, DWORD& read);

    // A null time is left as it is; all null answers 0 and opens nothing.
    [[nodiscard]] DWORD SetCreationTime(const ULONGLONG* time);
    [[nodiscard]] DWORD SetLastAccessTime(const ULONGLONG* time);
    [[nodiscard]] DWORD SetLastWriteTime(const ULONGLONG* time);
    [[nodiscard]] DWORD SetFileTimes(const ULONGLONG* creation, const ULONGLONG* lastAccess,
                                     const ULONGLONG* lastWrite);

    [[nodiscard]] bool IsOpen() const;
    [[nodiscard]] const KvPath& GetPath() const;
    // False while a file is open.
    bool SetPath(const KvPath& path);

  private:
    struct State;
    std::unique_ptr<State> m_state;
};
} // namespace KvOSAL
