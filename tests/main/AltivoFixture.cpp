/*
 * Gives each test a program folder of its own, starts programs in it and reads back the traces,
 * logs and windows they leave. The constructor first records the computer identity kept in the
 * registry and in a file, then fills the folder and writes its settings. Tests add further
 * modules, start programs and look at the results, often by searching the trace for one process.
 * The destructor ends the programs before it removes the registry keys and the task and puts the
 * recorded identity back, as a program still running could write them again.
 */
#include "tests/main/AltivoFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/StartProcess.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"

#include "foundation/identity/ComputerIdentity.h"
#include "foundation/registry/RegistryValues.h"
#include "foundation/system/ProcessSearch.h"
#include "foundation/system/ProcessWindowList.h"
#include "foundation/text/TextConversion.h"
#include "platform/ComPointer.h"
#include "platform/Handles.h"

#include <mstask.h>

#include <algorithm>
#include <atomic>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
constexpr wchar_t kCompany[] = L"AltivoTests";

std::string ReadBytes(const fs::path& file)
{
    return TestSupport::ReadWholeFile(file.wstring());
}

void WriteBytes(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    TestSupport::WriteWholeFile(file.wstring(), bytes);
}

// Succeeds only when both the key and its ID value exist; otherwise value is left as it was.
bool ReadRegistryText(HKEY root, const CString& path, REGSAM view, std::wstring& value)
{
    HKEY raw = nullptr;
    if (RegOpenKeyExW(root, path.GetString(), 0, KEY_READ | view, &raw) != ERROR_SUCCESS)
        return false;
    const UniqueKey key(raw);
    DWORD type = 0;
    // Asks for the type alone to learn whether the value exists, so an empty text still counts as
    // present.
    if (RegQueryValueExW(key.Get(), L"ID", nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    value = RegReadStringValue(key.Get(), L"ID").GetString();
    return true;
}

// Counterpart of ReadRegistryText: writes the recorded text back or, when there was none, deletes
// the key itself. The view must be the one used for reading, or another key is changed.
void RestoreRegistryText(HKEY root, const CString& path, REGSAM view, bool present, const std::wstring& value)
{
    if (present)
        (void)RegWriteStringValue(root, path, L"ID", value.c_str(), view == KEY_WOW64_64KEY);
    else
        RegDeleteKeyExW(root, path.GetString(), view, 0);
}

void DeleteTask(const std::wstring& name)
{
    // Declared before the scheduler pointer so that it is destroyed after it: the interface must
    // be released while COM is still initialized.
    const ComApartment apartment(COINIT_APARTMENTTHREADED);
    ComPointer<ITaskScheduler> scheduler;
    if (SUCCEEDED(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                   scheduler.ReceiveVoid())))
        scheduler->Delete(name.c_str());
}

BOOL CALLBACK CollectChildText(HWND child, LPARAM parameter)
{
    // Texts longer than 1023 characters are cut. A child without text still adds an empty line.
    wchar_t text[1024] = {};
    GetWindowTextW(child, text, 1024);
    auto* texts = reinterpret_cast<std::wstring*>(parameter);
    *texts += text;
    *texts += L"\n";
    return TRUE;
}
} // namespace

// STILL_ACTIVE (259) stands for a process that was never started as well as for one still running
// after the wait, so callers who care must ask Started first.
DWORD ChildProcess::WaitForExit(DWORD milliseconds) const
{
    if (!m_process || WaitForSingleObject(m_process.Get(), milliseconds) != WAIT_OBJECT_0)
        return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(m_process.Get(), &code);
    return code;
}

AltivoFixture::AltivoFixture()
{
    // Counts fixtures within the process. With process id 4242 the second fixture gets the key
    // AltivoTest-4242-2, so registry keys and task names do not collide between fixtures or test
    // processes.
    static std::atomic<int> counter{0};
    const std::wstring id = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    m_root = fs::path(m_folder.Path()).parent_path();
    m_regKey = L"AltivoTest-" + id;
    // Registration runs ask this time server instead of the public ones: a closed
    // port on this machine, so they take the local clock unless a test sets its own.
    SetEnvironmentVariableW(L"ALTIVO_TIME_SERVERS", L"127.0.0.1:9");
    fs::create_directories(m_root / L"user");

    // Recorded before any program can start from the folder, since RemoveMachineState later puts
    // back exactly these values.
    const ComputerIdPlaces places = DefaultComputerIdPlaces();
    m_identity.classesPresent =
        ReadRegistryText(places.classesRoot, places.classesKey, KEY_WOW64_32KEY, m_identity.classesValue);
    // Presence is kept apart from the bytes, so an empty file is restored as an empty file and not
    // deleted.
    m_identity.filePresent = fs::exists(places.file.GetString());
    if (m_identity.filePresent)
        m_identity.fileBytes = ReadBytes(places.file.GetString());
    m_identity.userPresent = ReadRegistryText(places.userRoot, places.userKey, 0, m_identity.userValue);

    Copy(L"Altivo.exe", L"Altivo.exe");
    Copy(L"RizoduvavUruziva32.dll", L"RizoduvavUruziva32.dll");
    Copy(L"fixtures\\tracker\\statbeacon.dll", L"statbeacon.dll");
    // Every normal start asks the update service: a closed port on this machine
    // unless a test names the web tests' local server.
    WriteBytes(m_root / L"install.cfg",
               "[install]\r\nUserContentPath=user\\\r\nRegKey=" + std::string(m_regKey.begin(), m_regKey.end()) +
                   "\r\n[WEB]\r\nUpdateURL=https://127.0.0.1:9/update\r\n");
    // A first start shows the settings wizard modally; these programs start after it was answered.
    HKEY settingsKey = nullptr;
    // Written in the 32-bit registry view, the same one RemoveMachineState deletes from. If the
    // key cannot be created, the fixture carries on without the value.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, SettingsKeyPath().c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                        nullptr, &settingsKey, nullptr) == ERROR_SUCCESS)
    {
        const BYTE shown = 1;
        RegSetValueExW(settingsKey, L"SETTINGSWIZARD_SHOWN", 0, REG_BINARY, &shown, sizeof shown);
        RegCloseKey(settingsKey);
    }
    // Narrowing the key name character by character loses nothing, as it holds only ASCII letters,
    // digits and hyphens. The company must match kCompany, from which SettingsKeyPath is built.
    WriteBytes(m_root / L"product.cfg",
               "[install]\r\ncompany=AltivoTests\r\npro1=" + std::string(m_regKey.begin(), m_regKey.end()) + "\r\n");
    WriteBytes(
        m_root / L"language" / L"Texts.ini",
        "[general]\r\nIDS_AVO_STILL_RUNNING=Altivo test: the program is still starting\r\n"
        "IDS_AVO_UNINSTALL_QUESTION=Altivo test: uninstall %pro1%?\r\n"
        "IDS_EXCEPTION_ERROR_HEAD=Altivo test: crash head\r\nIDS_EXCEPTION_ERROR_TRAIL=Altivo test: crash trail\r\n");
}

AltivoFixture::~AltivoFixture()
{
    EndFolderProcesses();
    RemoveMachineState();
}

// The source is relative to the test program's folder, the target to the fixture's root. A missing
// source throws, which ends the test's setup at that point.
void AltivoFixture::Copy(const std::wstring& from, const std::wstring& to) const
{
    fs::create_directories((m_root / to).parent_path());
    fs::copy_file(fs::path(TestSupport::ProgramFolder()) / from, m_root / to, fs::copy_options::overwrite_existing);
}

void AltivoFixture::AddTray()
{
    Copy(L"fixtures\\tray\\Vidararid.exe", L"Vidararid.exe");
}

void AltivoFixture::UseShippedTracker()
{
    // The C++ library's overwriting copy refuses an existing file here.
    fs::remove(m_root / L"statbeacon.dll");
    Copy(L"statbeacon.dll", L"statbeacon.dll");
}

void AltivoFixture::AddLogger()
{
    Copy(L"RuVizuva.dll", L"RuVizuva.dll");
}

void AltivoFixture::AddIpcLibrary()
{
    Copy(L"modules\\common\\Wirecall32.dll", L"modules\\common\\Wirecall32.dll");
}

// The same DLL is copied under the name asked for, so one binary can stand in for several modules:
// the name Foo gives modules\Foo\Foo.dll.
void AltivoFixture::AddTestModule(const std::wstring& name)
{
    Copy(L"testdata\\BundleTestModule\\BundleTestModule.dll", L"modules\\" + name + L"\\" + name + L".dll");
}

void AltivoFixture::AddProduct(const std::wstring& name)
{
    const std::wstring dll = L"products\\" + name + L"\\" + name + L".dll";
    Copy(dll, dll);
}

void AltivoFixture::AddPageModule(const std::wstring& name)
{
    Copy(L"modules\\GuiSample\\GuiSample.dll", L"modules\\" + name + L"\\" + name + L".dll");
}

// The section header is added here, so lines holds only key=value lines.
void AltivoFixture::SetTestModule(const std::wstring& name, const std::string& lines)
{
    WriteBytes(m_root / L"modules" / name / L"testmodule.ini", "[module]\r\n" + lines);
}

std::string AltivoFixture::ReadText(const std::wstring& relative) const
{
    std::string text = ReadBytes(m_root / relative);
    // Carriage returns are dropped so that tests can compare against plain \n line ends.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

void AltivoFixture::AddHostProbe()
{
    Copy(L"host_probe.exe", L"host_probe.exe");
}

std::wstring AltivoFixture::SettingsKeyPath() const
{
    return std::wstring(L"SOFTWARE\\") + kCompany + L"\\" + m_regKey;
}

void AltivoFixture::SetInstallValue(const wchar_t* section, const wchar_t* key, const wchar_t* value) const
{
    // A null value removes the key from the section, as the Windows call defines it.
    WritePrivateProfileStringW(section, key, value, Path(L"install.cfg").c_str());
}

std::wstring AltivoFixture::InstallValue(const wchar_t* section, const wchar_t* key) const
{
    // A missing key and an empty value both read as an empty text; longer values are cut at 1023
    // characters.
    wchar_t value[1024] = {};
    GetPrivateProfileStringW(section, key, L"", value, 1024, Path(L"install.cfg").c_str());
    return value;
}

ChildProcess AltivoFixture::Start(const std::wstring& program, const std::wstring& arguments,
                                  const std::wstring& workingFolder) const
{
    const std::wstring exe = Path(program);
    // Kept in a string of its own because process creation may write to the command line buffer.
    // The quotes hold a path with spaces together.
    std::wstring commandLine = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // Started from elsewhere: the program must find its own folder.
    const std::wstring folder = workingFolder.empty() ? TestSupport::ProgramFolder() : workingFolder;
    if (!TestSupport::StartProcess(exe.c_str(), commandLine.data(), false, 0, folder.c_str(), &startup, &started))
        return ChildProcess();
    // Only the thread handle is closed here; the process handle goes on to the returned
    // ChildProcess.
    const UniqueHandle thread(started.hThread);
    return ChildProcess(started.hProcess, started.dwProcessId);
}

// Returns the probe's output or, on failure, a text in angle brackets, so a failed comparison
// shows the reason.
std::wstring AltivoFixture::Probe(const std::wstring& arguments) const
{
    const std::wstring output = Path(L"probe-output.txt");
    // Output left by an earlier probe must not pass for this one's.
    DeleteFileW(output.c_str());
    // In its own folder: the current folder is on the probe's library search path.
    const ChildProcess probe = Start(L"host_probe.exe", L"\"" + output + L"\" " + arguments, m_root.wstring());
    // Taken straight after the start, before building the message can change it.
    const DWORD startError = GetLastError();
    if (!probe.Started())
        return L"<probe not started: error " + std::to_wstring(startError) + L">";
    // A probe that outlasts the wait yields STILL_ACTIVE and is reported as exit 00000103.
    const DWORD code = probe.WaitForExit();
    if (code != 0)
    {
        wchar_t hex[16] = {};
        swprintf(hex, 16, L"%08lX", code);
        return L"<probe failed: exit " + std::wstring(hex) + L">";
    }
    return FromUtf8(ReadBytes(output));
}

std::vector<TraceLine> AltivoFixture::TraceLines() const
{
    std::vector<TraceLine> lines;
    std::istringstream text(ReadBytes(m_root / L"user" / L"ExceptionHandlerDll" / L"trace.log"));
    // "yyyy-mm-dd hh:mm:ss.mmm ppppp:ttttt Lnn text"
    constexpr size_t kTimeChars = 24;
    // Lines that do not fit the layout are skipped, so a half-written last line does no harm.
    for (std::string line; std::getline(text, line);)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() <= kTimeChars)
            continue;
        // The process id starts at offset 24, after 10 date characters, a space, 12 time
        // characters and a space. With five-digit ids " L" is found at 35, the level is read from
        // 37 and the text starts at 40. A line of exactly 40 characters gives an empty text.
        const size_t level = line.find(" L", kTimeChars);
        if (level == std::string::npos || level + 5 > line.size())
            continue;
        TraceLine entry;
        entry.processId = static_cast<DWORD>(strtoul(line.c_str() + kTimeChars, nullptr, 10));
        entry.level = static_cast<int>(strtol(line.c_str() + level + 2, nullptr, 10));
        entry.text = FromUtf8(line.substr(level + 5));
        lines.push_back(entry);
    }
    return lines;
}

// Keeps the order of the log, so indexes from FindLine tell which of two lines came first. The log
// is read anew on each call.
std::vector<std::wstring> AltivoFixture::TraceOf(DWORD processId) const
{
    std::vector<std::wstring> texts;
    for (const TraceLine& line : TraceLines())
        if (line.processId == processId)
            texts.push_back(line.text);
    return texts;
}

bool AltivoFixture::TraceHas(DWORD processId, const std::wstring& text) const
{
    return FindLine(TraceOf(processId), text) >= 0;
}

// Level of the first line of that process containing the text, or -1 when there is none.
int AltivoFixture::TraceLevelOf(DWORD processId, const std::wstring& text) const
{
    for (const TraceLine& line : TraceLines())
        if (line.processId == processId && line.text.find(text) != std::wstring::npos)
            return line.level;
    return -1;
}

std::string AltivoFixture::TrackerCalls() const
{
    std::string calls;
    // Joins the files directly in the root whose names begin with the prefix. The directory order
    // is unspecified, so only the order within one file can be relied on.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_root))
        if (entry.path().filename().wstring().rfind(L"tracker-calls-", 0) == 0)
            calls += ReadBytes(entry.path());
    return calls;
}

std::string AltivoFixture::TrayRuns() const
{
    return ReadBytes(m_root / L"vidararid-runs.log");
}

void AltivoFixture::EndFolderProcesses() const
{
    // Every program started from the folder or below it, whatever its name.
    const std::wstring folder = m_root.wstring() + L"\\";
    std::vector<DWORD> inside;
    ForEachProcess([&](const PROCESSENTRY32W& entry) {
        const KvString image = GetProcessImagePath(entry.th32ProcessID);
        // The backslash at the end of folder keeps a neighbour out: a root ending in T1 does not
        // match programs under T10. Case is ignored, as Windows paths do.
        if (_wcsnicmp(image.GetString(), folder.c_str(), folder.size()) == 0)
            inside.push_back(entry.th32ProcessID);
        return true;
    });
    // Ended only after the walk over the process list has finished. A process that is already gone
    // cannot be opened and is passed over.
    for (DWORD processId : inside)
    {
        const UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId));
        // Termination only begins with the call; the wait lets the process really end, so that its
        // files are released before cleanup goes on.
        if (process && TerminateProcess(process.Get(), 0))
            WaitForSingleObject(process.Get(), kLongWaitMs);
    }
}

void AltivoFixture::RemoveMachineState() const
{
    DeleteTask(m_regKey);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, SettingsKeyPath().c_str(), KEY_WOW64_32KEY, 0);
    // Succeeds only once the company key has no subkeys left, so it must follow the line above.
    // While another fixture's key exists the call fails and the last fixture removes it.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(L"SOFTWARE\\") + kCompany).c_str(), KEY_WOW64_32KEY, 0);

    const ComputerIdPlaces places = DefaultComputerIdPlaces();
    RestoreRegistryText(places.classesRoot, places.classesKey, KEY_WOW64_32KEY, m_identity.classesPresent,
                        m_identity.classesValue);
    RestoreRegistryText(places.userRoot, places.userKey, 0, m_identity.userPresent, m_identity.userValue);
    if (m_identity.filePresent)
        WriteBytes(places.file.GetString(), m_identity.fileBytes);
    else
        DeleteFileW(places.file.GetString());
}

bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds)
{
    // Tests the condition every 50 ms until it holds or the time is up.
    return TestSupport::WaitFor(condition, std::chrono::milliseconds(milliseconds), std::chrono::milliseconds(50));
}

// Returns the first top-level window of the process with that class, or null; class names are
// compared without case, as Windows does.
HWND FindProcessWindow(DWORD processId, const wchar_t* className)
{
    for (HWND window : GetProcessTopLevelWindows(processId))
    {
        wchar_t name[128] = {};
        GetClassNameW(window, name, 128);
        if (_wcsicmp(name, className) == 0)
            return window;
    }
    return nullptr;
}

std::wstring ChildTexts(HWND window)
{
    std::wstring texts;
    // The enumeration finishes before the call returns, so passing the address of a local is fine.
    // It also visits children of children.
    EnumChildWindows(window, CollectChildText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

bool HasDisplay()
{
    // With no buffer the call returns the size needed, or 0 when the variable does not exist.
    return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}

// Index of the first line at or after start that contains the text, else -1. Passing the last hit
// plus one finds the next; a negative start counts as 0, and one past the end finds nothing.
int FindLine(const std::vector<std::wstring>& lines, const std::wstring& text, int start)
{
    for (int i = start < 0 ? 0 : start; i < static_cast<int>(lines.size()); ++i)
        if (lines[static_cast<size_t>(i)].find(text) != std::wstring::npos)
            return i;
    return -1;
}
