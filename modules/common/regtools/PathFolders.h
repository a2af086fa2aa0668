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
    bool m_doubt = false;
};

// StripCommandArguments with its tests counted in probe.
int StripCommandArguments(wchar_t* path, ExistenceProbe& probe);
// CheckFileRedirected with its tests counted in probe.
DWORD CheckFileRedirected(wchar_t* path, size_t maxLength, bool nativeFirst, ExistenceProbe& probe);

} // namespace regtools
