// The registry export file: the registry editor's format in UTF-16LE, written
// through a buffer so that a category with thousands of entries makes few
// file writes.
#include "modules/common/regbackup/RegBackup.h"
#include "platform/DataFolderDoor.h"

#include "modules/common/regbackup/ChainedStringList.h"
#include "modules/common/regbackup/RegExportLines.h"
#include "modules/common/regtools/RegistryAccess.h"
#include "platform/Handles.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/CriticalSection.h"

#include <cwchar>

namespace regscrub
{
namespace
{
// Builds one registry export file: section and value lines gather in a character buffer, which
// goes to the file when it fills up or when Flush or Close asks for it. Open comes first, then
// WriteKeySection before the values of a key, because a value without an open section is refused.
// Refused values and failed file writes are remembered in State::failed, which only the next Open
// clears, so Flush can answer for what came before it. Discard also works after Close, since the
// path and the earlier length outlive the file handle.
constexpr int kLockTries = 2000;
constexpr DWORD kLockPauseMs = 10;
constexpr size_t kMaxPathChars = 8191;
// Written as the first code unit, it puts the bytes FF FE at the start of the file; Open looks for
// the same unit before it appends to an existing file.
constexpr wchar_t kByteOrderMark = 0xFEFF;
constexpr wchar_t kHeaderLine[] = L"Windows Registry Editor Version 5.00\r\n";
constexpr wchar_t kRegeditHint[] = L"; to restore this backup, please import the file in regedt32.exe\r\n";
constexpr wchar_t kCompany[] = L"CORVANTI";
constexpr wchar_t kProduct[] = L"Altivo";
constexpr wchar_t kModuleName[] = L"RegCleanerDll";
constexpr int kBuildNumber = 828;
constexpr wchar_t kSecondSectionNote[] = L"; this is the second section with the same name!!!\r\n";

bool HasLineBreak(const std::wstring& text)
{
    return text.find_first_of(L"\r\n") != std::wstring::npos;
}

// The writer belongs to one category run; the lock only keeps a second user
// out, and one that cannot have it within about 20 seconds gives up.
class TryLock
{
  public:
    explicit TryLock(CCriticalSection& section)
    {
        for (int attempt = 0; attempt < kLockTries; ++attempt)
        {
            if (section.TryLock())
            {
                m_section = &section;
                return;
            }
            Sleep(kLockPauseMs);
        }
    }
    // Unlocks only what the constructor obtained; after giving up, the lock belongs to someone
    // else.
    ~TryLock()
    {
        if (m_section)
        {
            m_section->Unlock();
        }
    }
    TryLock(const TryLock&) = delete;
    TryLock& operator=(const TryLock&) = delete;
    explicit operator bool() const { return m_section != nullptr; }

  private:
    CCriticalSection* m_section = nullptr;
};
} // namespace

struct RegFileWriter::State
{
    explicit State(size_t capacity) : bufferCapacity(capacity < 2 ? 2 : capacity) {}

    std::wstring path;
    UniqueFileHandle file;
    std::wstring buffer; // what waits for the file, below bufferCapacity characters
    size_t bufferCapacity;
    bool opened = false; // Open succeeded for path
    bool headerWritten = false;
    bool failed = false;
    bool sectionOpen = false;
    // Discard deletes only a file this writer made; an earlier run's backup
    // it appended to is cut back to its old length.
    bool createdHere = false;
    LARGE_INTEGER sizeAtOpen{};
    // Full names of the sections written since Open. For a continued file the list starts empty,
    // so sections of the earlier run are written again when they come up.
    ChainedStringListW sections;
    CCriticalSection lock;

    bool WriteToFile(const wchar_t* text, size_t chars)
    {
        if (!file)
        {
            failed = true;
            return false;
        }
        const auto* bytes = reinterpret_cast<const char*>(text);
        size_t remaining = chars * sizeof(wchar_t);
        while (remaining > 0)
        {
            // WriteFile takes a 32-bit byte count, so longer text goes out in pieces of at most 1
            // GiB, which the cast below cannot cut.
            constexpr size_t kMaxPiece = 0x40000000;
            const DWORD piece = static_cast<DWORD>(remaining < kMaxPiece ? remaining : kMaxPiece);
            DWORD written = 0;
            // A short write counts as a failure even when WriteFile reports success, since the
            // export would have a gap.
            if (!WriteFile(file.Get(), bytes, piece, &written, nullptr) || written != piece)
            {
                CrashHandlerTraceW(TraceLevel::kError, L"RegBackup: writing %ls failed (%lu)", path.c_str(),
                                   GetLastError());
                failed = true;
                return false;
            }
            bytes += written;
            remaining -= written;
        }
        return true;
    }

    bool WriteBuffer()
    {
        if (buffer.empty())
        {
            return !failed;
        }
        const bool ok = WriteToFile(buffer.data(), buffer.size());
        // Cleared after a failure as well, so the same text is not sent twice; failed keeps the
        // loss on record.
        buffer.clear();
        return ok;
    }

    size_t Write(const wchar_t* text, size_t chars)
    {
        // Waiting text goes out first, which keeps the file in order. With a capacity of 10 and 4
        // characters waiting, 5 more give 4 + 5 + 1 = 10, so the buffer is emptied and then takes
        // the 5. A text of 9 fails the second test too (0 + 9 + 1 = 10) and bypasses the buffer.
        if (buffer.size() + chars + 1 >= bufferCapacity)
        {
            WriteBuffer();
        }
        if (buffer.size() + chars + 1 < bufferCapacity)
        {
            buffer.append(text, chars);
            return chars;
        }
        // Longer than the whole buffer: straight to the file.
        if (!WriteToFile(text, chars))
        {
            return 0;
        }
        FlushFileBuffers(file.Get());
        return chars;
    }
};

RegFileWriter::RegFileWriter(size_t bufferChars) : m_state(std::make_unique<State>(bufferChars)) {}

RegFileWriter::~RegFileWriter()
{
    Close();
}

bool RegFileWriter::Open(const std::wstring& path, bool is64BitMachine)
{
    State& state = *m_state;
    TryLock lock(state.lock);
    if (!lock || state.file)
    {
        return false;
    }
    if (path.empty() || path.size() > kMaxPathChars)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"RegBackup: no usable file name for a backup (%zu characters)",
                           path.size());
        return false;
    }
    // A writer may be opened again for another file: nothing of the last one stays.
    state.path = path;
    state.failed = false;
    state.opened = false;
    state.headerWritten = false;
    state.sectionOpen = false;
    state.buffer.clear();
    state.sections.Clear();
    lastValueKey.clear();
    // Backups lie below the shared data folder: through the door.
    state.file = OpenDataFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS,
                              HeldChain::kOpen);
    if (!state.file)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"RegBackup: cannot open %ls (%lu)", path.c_str(), GetLastError());
        return false;
    }
    if (!GetFileSizeEx(state.file.Get(), &state.sizeAtOpen))
    {
        state.file.Reset();
        return false;
    }
    // Length zero stands for a new file, so an empty file found under that name is treated as
    // created here too.
    state.createdHere = state.sizeAtOpen.QuadPart == 0;
    if (!state.createdHere)
    {
        // Only an export of ours is continued.
        wchar_t mark = 0;
        DWORD read = 0;
        if (!ReadFile(state.file.Get(), &mark, sizeof(mark), &read, nullptr) || read != sizeof(mark) ||
            mark != kByteOrderMark)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"RegBackup: %ls exists and is no registry export", path.c_str());
            state.file.Reset();
            return false;
        }
        state.headerWritten = true;
    }
    LARGE_INTEGER end{};
    // Reading the mark left the file pointer behind it; without this move a continued export would
    // be overwritten from its third byte on.
    SetFilePointerEx(state.file.Get(), LARGE_INTEGER{}, &end, FILE_END);

    if (!state.headerWritten)
    {
        std::wstring header(1, kByteOrderMark);
        header += kHeaderLine;
        header += L"; backup file: \"" + path + L"\"\r\n";
        if (is64BitMachine)
        {
            header += kRegeditHint;
        }
        header += std::wstring(L"; company: ") + kCompany + L" product: " + kProduct + L" module: " + kModuleName +
                  L" build: " + std::to_wstring(kBuildNumber) + L"\r\n";
        state.Write(header.data(), header.size());
        // Pushed out at once, so that a file that cannot be written shows up in Open and not at
        // the first Flush.
        state.headerWritten = state.WriteBuffer();
    }
    if (!state.headerWritten)
    {
        // The handle must go first: the sharing flags given to OpenDataFile leave out delete, so
        // DeleteFileW would fail while it is open.
        state.file.Reset();
        if (state.createdHere)
        {
            DeleteFileW(path.c_str());
        }
        return false;
    }
    state.opened = true;
    return true;
}

bool RegFileWriter::IsOpen() const
{
    return static_cast<bool>(m_state->file);
}

const std::wstring& RegFileWriter::Path() const
{
    return m_state->path;
}

void RegFileWriter::WriteKeySection(HKEY root, const wchar_t* key)
{
    State& state = *m_state;
    TryLock lock(state.lock);
    if (!lock)
    {
        state.failed = true;
        return;
    }
    // Reset before any check below can return: values of a refused key must not land under the
    // previous key's section.
    state.sectionOpen = false;
    lastValueKey.clear();
    const wchar_t* rootName = regtools::GetHKeyName(root);
    if (wcscmp(rootName, L"...") == 0)
    {
        // Not a failure by itself, but with no section open the first value that follows is
        // refused and marks the writer as failed.
        return;
    }
    const std::wstring full = SectionName(root, key);
    if (HasLineBreak(full))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"RegBackup: a key path with a line break cannot be exported: %ls",
                           full.c_str());
        state.failed = true;
        return;
    }
    // The root, each ancestor and the key itself, each once per file.
    bool wroteAny = false;
    const size_t rootLength = wcslen(rootName);
    // Each round takes the name up to the next backslash. For root R and key A\B the prefixes are
    // R, R\A and R\A\B; a later A\C adds only R\A\C.
    for (size_t end = rootLength;;)
    {
        const std::wstring prefix = full.substr(0, end);
        if (state.sections.Find(prefix) < 0)
        {
            state.sections.Add(prefix);
            const std::wstring line = L"\r\n[" + prefix + L"]\r\n";
            state.Write(line.data(), line.size());
            wroteAny = true;
        }
        if (end == full.size())
        {
            break;
        }
        end = full.find(L'\\', end + 1);
        if (end == std::wstring::npos)
        {
            end = full.size();
        }
    }
    if (!wroteAny)
    {
        // An import puts values under the nearest section line above them, so a known key needs
        // its line again. After A\B, a request for A ends up here, because R\A was already written
        // as an ancestor.
        const std::wstring line = L"\r\n[" + full + L"]\r\n" + kSecondSectionNote;
        state.Write(line.data(), line.size());
    }
    state.sectionOpen = true;
    lastValueKey = full;
}

void RegFileWriter::WriteValue(const wchar_t* name, const void* data, DWORD size, DWORD type)
{
    State& state = *m_state;
    TryLock lock(state.lock);
    if (!lock)
    {
        state.failed = true;
        return;
    }
    if (!state.sectionOpen)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"RegBackup: value %ls has no key section and is not exported",
                           name ? name : L"@");
        state.failed = true;
        return;
    }
    if (name && (wcschr(name, L'\r') || wcschr(name, L'\n')))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"RegBackup: a value name with a line break cannot be exported in %ls",
                           lastValueKey.c_str());
        state.failed = true;
        return;
    }
    // Null data turns into size 0, whatever size was passed. A long hex form arrives in several
    // calls of the lambda, which uses State::Write because the lock is already held.
    ValueLines(name, static_cast<const BYTE*>(data), data ? size : 0, type,
               [&state](const std::wstring& text) { state.Write(text.data(), text.size()); });
}

size_t RegFileWriter::Write(const wchar_t* text)
{
    if (!text || !*text)
    {
        return 0;
    }
    State& state = *m_state;
    TryLock lock(state.lock);
    if (!lock)
    {
        state.failed = true;
        return 0;
    }
    return state.Write(text, wcslen(text));
}

bool RegFileWriter::Flush()
{
    State& state = *m_state;
    TryLock lock(state.lock);
    if (!lock)
    {
        return false;
    }
    // WriteBuffer answers only for the text it has just sent; the last test adds values refused
    // and writes lost earlier.
    return state.file && state.WriteBuffer() && !state.failed;
}

bool RegFileWriter::HasFailed() const
{
    return m_state->failed;
}

void RegFileWriter::Close()
{
    State& state = *m_state;
    TryLock lock(state.lock);
    if (!lock || !state.file)
    {
        return;
    }
    // The result is not passed on; a failure here shows in HasFailed, which stays readable after
    // the file is closed.
    state.WriteBuffer();
    state.file.Reset();
    state.sectionOpen = false;
}

void RegFileWriter::Discard()
{
    State& state = *m_state;
    TryLock lock(state.lock);
    if (!lock)
    {
        return;
    }
    state.buffer.clear();
    state.sections.Clear();
    state.sectionOpen = false;
    lastValueKey.clear();
    if (!state.opened)
    {
        return; // never touch a file this writer did not open
    }
    // A second Discard then stops at the check above, so it cannot delete a file made later under
    // the same name.
    state.opened = false;
    if (state.createdHere)
    {
        state.file.Reset();
        if (!DeleteFileW(state.path.c_str()))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"RegBackup: cannot delete %ls (%lu)", state.path.c_str(),
                               GetLastError());
        }
        return;
    }
    // After Close the file has to be opened again; OPEN_EXISTING keeps a file that has vanished
    // from being created anew.
    if (!state.file)
    {
        state.file = OpenDataFile(state.path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                  HeldChain::kOpen);
    }
    // SetEndOfFile cuts at the file pointer: if the file had 5000 bytes at Open and 800 were
    // added, the pointer goes to 5000 and the 800 disappear.
    if (!state.file || !SetFilePointerEx(state.file.Get(), state.sizeAtOpen, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(state.file.Get()))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"RegBackup: cannot cut %ls back (%lu)", state.path.c_str(),
                           GetLastError());
    }
    state.file.Reset();
}

} // namespace regscrub
