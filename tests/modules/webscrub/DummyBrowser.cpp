/*
 * Copies the dummy program under the wanted image name, starts it in that folder and keeps only
 * the process handle, which is null after a failed start or after Kill.
 */
#include "tests/modules/webscrub/DummyBrowser.h"

#include "tests/modules/webscrub/ProfileFiles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SlowWaits.h"
#include "tests/support/StartProcess.h"

namespace WebscrubTests
{
DummyBrowser::DummyBrowser(const std::wstring& folder, const std::wstring& exeName)
{
    const std::wstring path = folder + exeName;
    MakeFolders(path);
    CopyFileW((TestSupport::ProgramFolder() + L"dummy_browser.exe").c_str(), path.c_str(), FALSE);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // Quoted, so that a space in the folder does not split the program's path.
    std::wstring commandLine = L"\"" + path + L"\"";
    // The test's own working folder lies outside the prefix's only drive.
    if (TestSupport::StartProcess(path.c_str(), commandLine.data(), false, 0, folder.c_str(), &startup, &m_process))
        CloseHandle(m_process.hThread);
    else
        m_process.hProcess = nullptr;
}

void DummyBrowser::Kill()
{
    // Makes a repeated call harmless, such as the destructor's after an explicit Kill.
    if (!m_process.hProcess)
        return;
    TerminateProcess(m_process.hProcess, 1);
    WaitForSingleObject(m_process.hProcess, TestSupport::kHangGuardMs);
    CloseHandle(m_process.hProcess);
    m_process.hProcess = nullptr;
}
} // namespace WebscrubTests
