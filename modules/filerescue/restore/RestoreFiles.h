#pragma once
// The file system as the restore writes it. Wine has neither EFS raw import nor
// NTFS streams, so those two go through this layer, which a test copy of the
// module replaces; the real calls are the ones below.
#include "platform/Handles.h"

#include <windows.h>

#include <string>

namespace filerescue
{
class RestoreFiles
{
  public:
    virtual ~RestoreFiles() = default;

    // A new file, never an existing one and never through a link; invalid with
    // ERROR_FILE_EXISTS when the name is taken.
    [[nodiscard]] virtual UniqueFileHandle CreateNew(const std::wstring& path);
    // The named stream of a file this restore has just created.
    [[nodiscard]] virtual UniqueFileHandle CreateStream(const std::wstring& filePath, const std::wstring& streamName);
    // Copies a file into a new one; false with ERROR_FILE_EXISTS when the name is taken.
    [[nodiscard]] virtual bool CopyNew(const std::wstring& source, const std::wstring& target);
    // True when the folder's volume supports encryption and advapi32 has the raw import.
    [[nodiscard]] virtual bool CanImportEncrypted(const std::wstring& folder);
    // Raw encrypted data into a new file through the system's import; the Win32 error.
    [[nodiscard]] virtual DWORD ImportEncrypted(const std::wstring& path, PFE_IMPORT_FUNC import, void* context);
    // Removes a file this restore created and could not finish.
    virtual void RemoveUnfinished(const std::wstring& path);
};

// The volume's GUID name for a path ("\\?\Volume{...}\"), else its upper-cased mount root.
[[nodiscard]] std::wstring VolumeIdentityOf(const std::wstring& path);
// The folder's final path (links resolved, long names, no "\\?\"); empty when it is no folder.
[[nodiscard]] std::wstring FinalFolderPath(const std::wstring& folder);
} // namespace filerescue
