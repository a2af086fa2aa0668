#pragma once
// A log file that several processes of the session append to at once (the main
// program, the tray, the modules), each through one handle it keeps open:
//
//   SharedLogFile log(path, capBytes, FormatNotice);  // nothing is opened yet
//   log.Append("one whole line\r\n");                // any thread; the first call opens
//
// Opening the file for every line cost several trips to the system per line,
// and a lock between processes per line as many more. Instead a small section
// named after the file, mapped by every process that writes it, holds where the
// file ends: a line takes its bytes there with one interlocked exchange and is
// written at that offset, so no lock between processes is held while it is
// written and no two lines share a byte, whichever processes and threads write
// at once; a line is formatted before, without any lock.
//
// When a line would take the file past its cap, the file becomes "<path>.1",
// replacing the one before, under a named mutex: the only lock between
// processes, taken at a roll-over and when a process follows one. Should the file
// not move (another program holds it without delete sharing), lines are left
// out until it can, and the file says so once with the notice line: the cap holds.
//
// The section and the mutex are this account's alone (AccountObjects.h): a
// process of another user or a sandbox can neither change where lines go nor
// stop them. Should someone else have made either name first, or should a
// process of this account hold the mutex past a bounded wait or put into the
// section what no writer would, the process stops using them: it appends on
// its own (the file opened for appending, each line and each roll-over under
// the byte-range lock every appending process takes, see
// platform/DataFolderDoor.h), says so once in the file, and so the log is
// never silenced and no line is lost to two processes rolling it over at once.
//
// The file and its folders are opened and renamed through the door: a link,
// a hard link or a folder behind one is never written through.
#include "platform/Handles.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

class SharedLogFile
{
  public:
    // Makes the whole line (with its line end) that tells a reader of the file
    // why lines are left out; never null.
    using NoticeFormat = std::string (*)(const std::wstring& text);

    // capBytes 0: no cap. A line written to an empty file lands even when it is
    // longer than the cap.
    SharedLogFile(std::wstring path, uint64_t capBytes, NoticeFormat notice);
    ~SharedLogFile();
    SharedLogFile(const SharedLogFile&) = delete;
    SharedLogFile& operator=(const SharedLogFile&) = delete;

    // False when the line was left out: the file cannot be opened, or it is full
    // and cannot roll over.
    bool Append(const std::string& line);

    // The names of the section and the mutex of the file at path; empty when its folder cannot be opened.
    [[nodiscard]] static std::wstring SectionName(const std::wstring& path);
    [[nodiscard]] static std::wstring MutexName(const std::wstring& path);

  private:
    struct SharedState;
    // One opening of the file, kept by every line being written through it.
    struct Opened
    {
        UniqueFileHandle file;
        uint16_t generation = 0;
        mutable std::mutex writing; // the file pointer and the write that follows it
    };
    using OpenedPtr = std::shared_ptr<const Opened>;

    enum class Outcome
    {
        kWritten,
        kLeftOut,
        kSilenced, // the shared state cannot be trusted: go on alone
    };

    // The opening lines go to now; opens the file on the first call. Sets
    // silenced when the named mutex was not had in time.
    OpenedPtr Current(bool& silenced);
    // Under m_lock: the section and the mutex, or, when they are not this
    // account's own, the state of a process that appends on its own.
    void ShareOrGoAlone();
    // From now on this process appends on its own.
    void GoAlone();
    [[nodiscard]] Outcome AppendShared(const std::string& line);
    [[nodiscard]] bool AppendAlone(const std::string& text);
    // Alone: whether the opening still is the file at the path (another process may have rolled it over).
    [[nodiscard]] bool StillAtPath(const Opened& opened) const;
    // Under m_lock (and the named mutex when shared): an opening of the file at
    // the path as it is now, for the generation the state names.
    [[nodiscard]] bool OpenLocked();
    [[nodiscard]] UniqueFileHandle OpenFile() const;
    // The file moved on to another generation: the opening of the new one.
    OpenedPtr Follow(uint16_t generation, bool& silenced);
    // The file of this generation is full: moves it to "<path>.1" unless
    // another process did; the opening to go on with, null when lines are left out.
    OpenedPtr RollOver(uint16_t generation, bool& silenced);
    // Alone, under the opening's byte-range lock: the same.
    OpenedPtr RollOverAlone(const OpenedPtr& opened);
    // Under the roll-over lock: the full file becomes the previous one.
    [[nodiscard]] bool MoveAside(DWORD* error);
    void SayStalled(const Opened& opened, DWORD error);
    [[nodiscard]] bool WriteAt(const Opened& opened, uint64_t offset, const std::string& bytes) const;
    [[nodiscard]] bool Stalled() const;
    // True when the section says what no writer would: a pause past any retry.
    [[nodiscard]] bool Tampered() const;

    std::wstring m_path;
    uint64_t m_cap = 0;
    NoticeFormat m_notice = nullptr;
    UniqueHandle m_section;
    UniqueHandle m_mutex;
    SharedState* m_shared = nullptr; // the mapped section, kept mapped until the end
    SharedState* m_state = nullptr;  // the section's, or this process's own when alone
    std::unique_ptr<SharedState> m_ownState;
    std::atomic<bool> m_alone{false};
    bool m_saidAlone = false;
    std::wstring m_aloneWhy;
    std::shared_mutex m_mode; // shared by lines going through the section, owned to go alone
    std::mutex m_lock;        // guards m_opened, the state pointer and the next try at opening
    OpenedPtr m_opened;
    ULONGLONG m_nextOpenTick = 0;
};
