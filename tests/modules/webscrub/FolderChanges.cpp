/*
 * Records the changes Windows reports below a folder, subfolders included, on a thread of its own.
 * The constructor returns after the first read has been issued, so changes made from then on are
 * caught. The thread turns each record into text and appends it under a lock, and readers take a
 * copy under the same lock. The destructor signals the stop event and joins the thread before the
 * handles it uses are closed.
 */
#include "tests/modules/webscrub/FolderChanges.h"

#include "tests/support/SlowWaits.h"

#include <gtest/gtest.h>

namespace WebscrubTests
{
namespace
{
// Creating or removing a subfolder is not asked for, as FILE_NOTIFY_CHANGE_DIR_NAME is left out.
constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
constexpr DWORD kBufferBytes = 64 * 1024;

const wchar_t* KindOf(DWORD action)
{
    switch (action)
    {
    case FILE_ACTION_ADDED:
        return L"added ";
    case FILE_ACTION_REMOVED:
        return L"removed ";
    case FILE_ACTION_MODIFIED:
        return L"modified ";
    case FILE_ACTION_RENAMED_OLD_NAME:
        return L"renamed ";
    case FILE_ACTION_RENAMED_NEW_NAME:
        return L"renamed to ";
    default:
        return L"other ";
    }
}
} // namespace

// Opening a folder needs FILE_FLAG_BACKUP_SEMANTICS; the overlapped flag lets the thread wait for
// a change and the stop event together.
FolderChanges::FolderChanges(const std::wstring& folder)
    : m_folder(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr)),
      m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_armed(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    EXPECT_TRUE(m_folder) << "no watch on the folder";
    if (!m_folder)
        return;
    m_thread = std::thread([this] { Watch(); });
    EXPECT_EQ(WaitForSingleObject(m_armed.Get(), TestSupport::kHangGuardMs), WAIT_OBJECT_0);
}

FolderChanges::~FolderChanges()
{
    SetEvent(m_stop.Get());
    if (m_thread.joinable())
        m_thread.join();
}

void FolderChanges::Watch()
{
    // Made of DWORDs because the call requires a DWORD-aligned buffer.
    std::vector<DWORD> buffer(kBufferBytes / sizeof(DWORD));
    const UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    for (;;)
    {
        OVERLAPPED overlapped{};
        overlapped.hEvent = done.Get();
        ResetEvent(done.Get());
        const BOOL reading = ReadDirectoryChangesW(m_folder.Get(), buffer.data(), kBufferBytes, TRUE, kFilter, nullptr,
                                                   &overlapped, nullptr);
        // Set even when the read failed, so the constructor does not wait until its timeout.
        SetEvent(m_armed.Get());
        if (!reading)
            return;
        const HANDLE events[] = {done.Get(), m_stop.Get()};
        DWORD bytes = 0;
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0)
        {
            // The buffer must outlive the read: cancelled, then waited for.
            CancelIo(m_folder.Get());
            GetOverlappedResult(m_folder.Get(), &overlapped, &bytes, TRUE);
            return;
        }
        // Zero bytes on success means the changes overflowed the buffer; "lost" marks the gap in
        // the list.
        if (!GetOverlappedResult(m_folder.Get(), &overlapped, &bytes, FALSE) || bytes == 0)
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_seen.push_back(L"lost");
            continue;
        }
        const auto* bytesStart = reinterpret_cast<const BYTE*>(buffer.data());
        std::lock_guard<std::mutex> hold(m_lock);
        for (DWORD offset = 0;;)
        {
            const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(bytesStart + offset);
            // The name has no terminator and its length is in bytes: 14 bytes make the 7
            // characters of "History".
            m_seen.push_back(KindOf(record->Action) +
                             std::wstring(record->FileName, record->FileNameLength / sizeof(wchar_t)));
            if (record->NextEntryOffset == 0)
                break;
            offset += record->NextEntryOffset;
        }
    }
}

std::vector<std::wstring> FolderChanges::Seen() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_seen;
}

std::wstring FolderChanges::Text() const
{
    std::wstring text;
    // Works on a copy, so the lock is not held while the text is built.
    for (const std::wstring& change : Seen())
        text += change + L"\n";
    return text;
}
} // namespace WebscrubTests
