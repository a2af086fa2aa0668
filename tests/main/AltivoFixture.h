#pragma once
// A throw-away installation of Altivo.exe in the test prefix's temporary
// folder, with the trace-log library, the recording tracker as statbeacon.dll,
// optionally the test tray as Vidararid.exe, and its own install.cfg,
// product.cfg and Texts.ini. Its settings key, scheduled task and company word
// are its own; the machine identity that a start may store is put back as it
// was. Processes started from the folder are ended with it.
#include "tests/support/SandboxFolder.h"
#include "tests/support/SlowWaits.h"

#include <windows.h>

#include "platform/Handles.h"
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// One started program.
class ChildProcess
{
  public:
    ChildProcess() = default;
    ChildProcess(HANDLE process, DWORD id) : m_process(process), m_id(id) {}

    bool Started() const { return m_process.IsValid(); }
    DWORD Id() const { return m_id; }
    // The exit code once ended within the time, else STILL_ACTIVE.
    // Its exit code, or STILL_ACTIVE when it has not ended in time. A run is waited for until it ends:
    // a program that hangs is ended with the test by ctest.
    DWORD WaitForExit(DWORD milliseconds = INFINITE) const;
    bool Running() const { return WaitForExit(0) == STILL_ACTIVE; }

  private:
    UniqueHandle m_process;
    DWORD m_id = 0;
};

// One trace line: the writing process and the text after the line head.
struct TraceLine
{
    DWORD processId;
    int level; // the line head's "Lnn"
    std::wstring text;
};

class AltivoFixture
{
  public:
    static constexpr DWORD kLongWaitMs = TestSupport::kHangGuardMs;

    AltivoFixture();
    ~AltivoFixture();
    AltivoFixture(const AltivoFixture&) = delete;
    AltivoFixture& operator=(const AltivoFixture&) = delete;

    std::wstring Path(const std::wstring& relative) const { return (m_root / relative).wstring(); }
    const std::wstring& RegKey() const { return m_regKey; }
    // The scheduled task's name: the fixture's %pro1%.
    const std::wstring& TaskName() const { return m_regKey; }
    // HKLM (32-bit view) path of the settings key.
    std::wstring SettingsKeyPath() const;

    void AddTray();
    // statbeacon.dll: the shipped usage tracker in place of the recording one.
    void UseShippedTracker();
    void AddHostProbe();
    void AddLogger();
    // modules\common\Wirecall32.dll: the IPC library the main window binds.
    void AddIpcLibrary();
    // modules\<name>\<name>.dll: the bundle tests' sub-module, which notes the
    // installation hooks run on it in submodules.log of the folder.
    void AddTestModule(const std::wstring& name);
    // products\<name>\<name>.dll: a copy of the bundle of that name.
    void AddProduct(const std::wstring& name);
    // modules\<name>\<name>.dll: the page tests' module with its own page.
    void AddPageModule(const std::wstring& name);
    // modules\<name>\testmodule.ini: the [module] lines of the test sub-module there.
    void SetTestModule(const std::wstring& name, const std::string& lines);
    void SetInstallValue(const wchar_t* section, const wchar_t* key, const wchar_t* value) const;
    std::wstring InstallValue(const wchar_t* section, const wchar_t* key) const;

    // Starts a program of the folder ("Altivo.exe") with the arguments, in the
    // test program's folder unless another working folder is given.
    ChildProcess Start(const std::wstring& program, const std::wstring& arguments,
                       const std::wstring& workingFolder = std::wstring()) const;
    // Runs the host probe with the arguments; its printed answer.
    std::wstring Probe(const std::wstring& arguments) const;

    std::vector<TraceLine> TraceLines() const;
    // The texts a process wrote to the trace log, in order.
    std::vector<std::wstring> TraceOf(DWORD processId) const;
    bool TraceHas(DWORD processId, const std::wstring& text) const;
    // The level of the process's first line holding the text; -1 when there is none.
    int TraceLevelOf(DWORD processId, const std::wstring& text) const;
    // A text file of the folder, with "\n" line ends.
    std::string ReadText(const std::wstring& relative) const;
    // Every tracker call of every process of the folder.
    std::string TrackerCalls() const;
    // The starts of the test tray, one line each.
    std::string TrayRuns() const;

  private:
    void Copy(const std::wstring& from, const std::wstring& to) const;
    void EndFolderProcesses() const;
    void RemoveMachineState() const;

    TestSupport::SandboxFolder m_folder;
    std::filesystem::path m_root;
    std::wstring m_regKey;
    // The machine identity as it was, put back at the end.
    struct IdentityState
    {
        bool classesPresent = false;
        std::wstring classesValue;
        bool filePresent = false;
        std::string fileBytes;
        bool userPresent = false;
        std::wstring userValue;
    } m_identity;
};

// Polls every 50 ms until the condition holds or the time has passed.
bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds);
// The first top-level window of the process with that class name, or null.
HWND FindProcessWindow(DWORD processId, const wchar_t* className);
// The text of every child window of a window, joined by new lines.
std::wstring ChildTexts(HWND window);
bool HasDisplay();
// Index of the first line holding the text at or after start; -1 when none.
int FindLine(const std::vector<std::wstring>& lines, const std::wstring& text, int start = 0);
