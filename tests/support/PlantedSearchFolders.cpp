/*
 * Plants one file in two sandboxes, then makes them the process's current folder and the first
 * entry of PATH until the destructor restores both. These settings belong to the whole process, so
 * two such objects must end in reverse order.
 */
#include "tests/support/PlantedSearchFolders.h"

#include <windows.h>

namespace TestSupport
{
namespace
{
constexpr DWORD kLongText = 32767;
} // namespace

PlantedSearchFolders::PlantedSearchFolders(const std::wstring& file, const std::wstring& name)
{
    std::wstring text(kLongText, L'\0');
    m_previousFolder = text.substr(0, GetCurrentDirectoryW(kLongText, text.data()));
    m_previousPath = text.substr(0, GetEnvironmentVariableW(L"PATH", text.data(), kLongText));
    // Stops at the first step that fails; the destructor restores both settings either way.
    m_ready = CopyFileW(file.c_str(), m_current.Path(name).c_str(), FALSE) &&
              CopyFileW(file.c_str(), m_onPath.Path(name).c_str(), FALSE) &&
              SetCurrentDirectoryW(m_current.Path().c_str()) &&
              SetEnvironmentVariableW(L"PATH", (m_onPath.Path() + L";" + m_previousPath).c_str());
}

PlantedSearchFolders::~PlantedSearchFolders()
{
    // Back before the sandboxes go: a current folder cannot be removed.
    SetEnvironmentVariableW(L"PATH", m_previousPath.c_str());
    SetCurrentDirectoryW(m_previousFolder.c_str());
}
} // namespace TestSupport
