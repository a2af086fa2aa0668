#pragma once
// Internal: the folder texts ResolveFilePath maps between the registry views,
// and existence tests that remember whether a failure left room for doubt.
#include <windows.h>

#include <string>

namespace regtools
{

// Each with a trailing backslash; computed once per process.
struct PathFolders
{
    std::wstring windowsDir;
    std::wstring dotNetDir;
    std::wstring nativeSystemDir;
    std::wstring systemDir;
    std::wstring wowSystemDir;
    std::wstring nativeProgramDir;
    std::wstring wowProgramDir;
    std::wstring nativeCommonDir;
    std::wstring wowCommonDir;
};
const PathFolders& GetPathFolders();

// Existence tests of one resolution. A test that fails for another reason
// than "not found" or "not a valid name" (denied, not ready, network) makes
// the reference unknown.
class ExistenceProbe
{
  public:
    [[nodiscard]] DWORD Attributes(const wchar_t* path);
    [[nodiscard]] bool Exists(const wchar_t* path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }
    [[nodiscard]] bool HasDoubt() const { return m_doubt; }

  private:
    // False for a path on a drive that is not fixed (then nothing is asked of it).
    bool DriveMayBeTouched(const wchar_t* path);

    bool m_doubt = false;
    unsigned char m_driveTypes[26] = {}; // 0 not asked yet, 1 fixed, 2 other
};

// StripCommandArguments with its tests counted in probe.
int StripCommandArguments(wchar_t* path, ExistenceProbe& probe);
// CheckFileRedirected with its tests counted in probe.
DWORD CheckFileRedirected(wchar_t* path, size_t maxLength, bool nativeFirst, ExistenceProbe& probe);

} // namespace regtools
