/*
 * Fills a sandbox folder with programs, modules and text files, starts a program there and hands
 * back what it printed. Target paths are relative to m_root, and the copying and writing methods
 * create the folders on the way, so files can be added in any order before the run that needs
 * them. Run is the one place that starts a process; RunInModule only puts two arguments in front
 * and goes through it. A run that fails comes back as text in angle brackets, so a test's
 * comparison shows what happened.
 */
#include "tests/support/InstallFixture.h"

#include "tests/support/ProgramFolder.h"
#include "tests/support/StartProcess.h"
#include "tests/support/TextBytes.h"

#include "platform/Handles.h"

#include <windows.h>

#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr DWORD kPipePollMs = 20;
constexpr wchar_t kProbeProgram[] = L"foundation_probe.exe";
constexpr wchar_t kProbeModule[] = L"foundation_probe_module.dll";
constexpr wchar_t kTraceLibrary[] = L"RizoduvavUruziva32.dll";

// Quoted as the C run-time splits a command line.
std::wstring Quoted(const std::wstring& argument)
{
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument)
    {
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }
        // Backslashes are escapes only in front of a quote: there the run is doubled and one more
        // escapes the quote, so \" becomes \\\". Before other characters they stay as they are.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}
} // namespace

// The sandbox path ends in a backslash and parent_path drops just that, so m_root is the sandbox
// itself, not the folder above it. m_folder must stay declared before m_root, which is built from
// it.
InstallFixture::InstallFixture() : m_root(fs::path(m_folder.Path()).parent_path()) {}

void InstallFixture::AddProgram(const std::wstring& relative)
{
    CopyFromProgramFolder(kProbeProgram, relative);
    // A bare name such as Host.exe has an empty parent, which puts the library in the root itself.
    CopyFromProgramFolder(kTraceLibrary, (fs::path(relative).parent_path() / kTraceLibrary).wstring());
}

void InstallFixture::AddModule(const std::wstring& relative)
{
    CopyFromProgramFolder(kProbeModule, relative);
}

void InstallFixture::CopyFromProgramFolder(const std::wstring& source, const std::wstring& relative)
{
    const fs::path target = m_root / relative;
    fs::create_directories(target.parent_path());
    fs::copy_file(fs::path(TestSupport::ProgramFolder()) / source, target, fs::copy_options::overwrite_existing);
}

void InstallFixture::CopyFromProductInstallation(const std::wstring& relative)
{
    // Walked with the system's own calls: the installation is a link into the build
    // folder, which the standard library's copy takes for a link to copy.
    const std::wstring source = std::wstring(TestSupport::kProductInstallation) + relative;
    const DWORD attributes = GetFileAttributesW(source.c_str());
    // What the installation lacks is skipped without an error; a test that depends on it can ask
    // Exists.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    const fs::path target = m_root / relative;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        fs::create_directories(target.parent_path());
        CopyFileW(source.c_str(), target.c_str(), FALSE);
        return;
    }
    fs::create_directories(target);
    WIN32_FIND_DATAW found{};
    const UniqueFindHandle find(FindFirstFileW((source + L"\\*").c_str(), &found));
    for (bool more = find.IsValid(); more; more = FindNextFileW(find.Get(), &found) != FALSE)
    {
        const std::wstring name = found.cFileName;
        // The search also lists the folder itself and its parent; following those would recurse
        // without end.
        if (name != L"." && name != L"..")
            CopyFromProductInstallation(relative + L"\\" + name);
    }
}

void InstallFixture::AddFile(const std::wstring& built, const std::wstring& relative)
{
    const fs::path target = m_root / relative;
    fs::create_directories(target.parent_path());
    fs::copy_file(fs::path(TestSupport::ProgramFolder()) / built, target, fs::copy_options::overwrite_existing);
}

void InstallFixture::WriteText(const std::wstring& relative, const std::wstring& text, bool utf16)
{
    const fs::path target = m_root / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (utf16)
    {
        // The mark of little-endian UTF-16; each unit then goes out low byte first, so L'A'
        // becomes 41 00.
        out.write("\xFF\xFE", 2);
        for (wchar_t c : text)
        {
            const char bytes[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
            out.write(bytes, 2);
        }
    }
    else
    {
        // Keeps the low byte of each character, which is enough for ASCII only.
        for (wchar_t c : text)
            out.put(static_cast<char>(c));
    }
}

bool InstallFixture::Exists(const std::wstring& relative) const
{
    return fs::exists(m_root / relative);
}

std::wstring InstallFixture::ReadText(const std::wstring& relative) const
{
    return FromUtf8(TestSupport::ReadWholeFile(PathOf(relative)));
}

std::wstring InstallFixture::Run(const std::wstring& program, const std::vector<std::wstring>& arguments) const
{
    const std::wstring exe = PathOf(program);
    std::wstring commandLine = Quoted(exe);
    for (const std::wstring& argument : arguments)
        commandLine += L" " + Quoted(argument);

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readRaw = nullptr, writeRaw = nullptr;
    if (!CreatePipe(&readRaw, &writeRaw, &inherit, 0))
        return L"<no pipe>";
    UniqueHandle reader(readRaw), writer(writeRaw);
    // The pipe was made with both ends inheritable, but the child needs only the write end.
    SetHandleInformation(reader.Get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer.Get();
    startup.hStdError = writer.Get();
    startup.hStdInput = nullptr;
    PROCESS_INFORMATION process = {};
    // A writable copy of the command line; the iterators leave out the terminating zero, so it is
    // added by hand.
    std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back(0);
    if (!TestSupport::StartProcess(exe.c_str(), mutableLine.data(), true, CREATE_NO_WINDOW, m_root.wstring().c_str(),
                                   &startup, &process))
        return L"<not started " + std::to_wstring(GetLastError()) + L">";
    const UniqueHandle processHandle(process.hProcess), threadHandle(process.hThread);
    writer.Reset();

    // The program's end, not the pipe's, ends the run: a Wine service that the
    // program happens to start inherits the pipe and keeps it open long after.
    std::string output;
    // Runs during the wait as well as after it: once the pipe's buffer is full the program's
    // writes block, and it would never end.
    const auto drain = [&] {
        DWORD available = 0;
        // Peeks first, because ReadFile on an empty pipe blocks while any process still holds the
        // write end.
        while (PeekNamedPipe(reader.Get(), nullptr, 0, nullptr, &available, nullptr) && available > 0)
        {
            std::vector<char> chunk(available);
            DWORD got = 0;
            if (!ReadFile(reader.Get(), chunk.data(), available, &got, nullptr) || got == 0)
                break;
            output.append(chunk.data(), got);
        }
    };
    // No limit of its own: each of the program's waits is bounded by the hang
    // guard, and a program that hangs anyway is ended with the test by ctest.
    while (WaitForSingleObject(processHandle.Get(), kPipePollMs) == WAIT_TIMEOUT)
        drain();
    // Fetches what the program wrote between the last poll and its end.
    drain();
    DWORD exitCode = 1;
    GetExitCodeProcess(processHandle.Get(), &exitCode);
    // A non-zero exit code replaces the output; whatever was printed is dropped.
    if (exitCode != 0)
        return L"<exit " + std::to_wstring(exitCode) + L">";
    return FromUtf8(output);
}

std::wstring InstallFixture::RunInModule(const std::wstring& program, const std::wstring& module,
                                         std::vector<std::wstring> command) const
{
    command.insert(command.begin(), {L"module", PathOf(module)});
    return Run(program, command);
}
