/*
 * Reads whole INI files, decodes them to UTF-16 and keeps each text with the size and write time
 * of its file. Get compares both with a fresh look at the file and hands out the kept text when
 * they agree; otherwise the entry is dropped and the file read again. Put records what a save has
 * just written. One mutex covers the map and stays held while a file is read, so waiting for a
 * locked file holds up the other callers too.
 */
#include "modules/webscrub/ini/IniTextStore.h"

#include "platform/Handles.h"

#include "outside/crashhandler/include/CrashHandler.h"

namespace webscrub
{
namespace
{
bool StatFile(const std::wstring& path, LONGLONG& size, FILETIME& written)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301.
    size = (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    written = data.ftLastWriteTime;
    return true;
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes)
{
    HANDLE raw = INVALID_HANDLE_VALUE;
    const DWORD started = GetTickCount();
    for (;;)
    {
        // Sharing is for reading only, so a process that has the file open for writing causes a
        // sharing violation. That and a lock violation are tried again; other errors end the read
        // at once.
        raw = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
        if (raw != INVALID_HANDLE_VALUE)
            break;
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"INI ## cannot open \"%s\" (error %lu)", path.c_str(), error);
            return false;
        }
        // The unsigned difference stays right when the tick wraps to 0: from 0xFFFFFFF0 to 0x10 it
        // is 32.
        if (GetTickCount() - started > kSharingRetryMilliseconds)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"INI ## \"%s\" stays locked by another process; not read",
                               path.c_str());
            return false;
        }
        Sleep(1);
    }
    const UniqueFileHandle file(raw);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size))
        return false;
    // The limit also keeps the size within a DWORD for the casts below.
    if (size.QuadPart > kMaxIniFileBytes)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"INI ## \"%s\" has %lld bytes, more than an INI file may; not read",
                           path.c_str(), size.QuadPart);
        return false;
    }
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD done = 0;
    while (done < bytes.size())
    {
        DWORD got = 0;
        if (!ReadFile(file.Get(), bytes.data() + done, static_cast<DWORD>(bytes.size()) - done, &got, nullptr))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"INI ## cannot read \"%s\" (error %lu)", path.c_str(),
                               GetLastError());
            return false;
        }
        // Success with no bytes means the end of the file. Without this test the loop would not
        // end; the resize below cuts off what was not filled.
        if (got == 0)
            break;
        done += got;
    }
    bytes.resize(done);
    return true;
}
} // namespace

void DecodeIniBytes(const std::string& bytes, std::wstring& text, int& encoding)
{
    text.clear();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const bool le = bytes.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE;
    const bool be = bytes.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF;
    if (le || be)
    {
        encoding = le ? IniEncoding::kUtf16Le : IniEncoding::kUtf16Be;
        size_t count = bytes.size() - 2;
        if (count % 2 != 0)
            CrashHandlerTraceW(TraceLevel::kWarning, L"INI ## UTF-16 text with an odd byte count; last byte dropped");
        // With 7 bytes in the file, 5 follow the mark and make 2 characters.
        count /= 2;
        text.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            // The bytes 41 00 in little-endian and 00 41 in big-endian order both give 0x0041.
            const unsigned char first = b[2 + 2 * i];
            const unsigned char second = b[3 + 2 * i];
            text[i] = static_cast<wchar_t>(le ? (first | (second << 8)) : ((first << 8) | second));
        }
        return;
    }
    encoding = IniEncoding::kAnsi;
    if (bytes.empty())
        return;
    const int count = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (count <= 0)
        return;
    text.resize(count);
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), count);
}

CIniTextStore::CIniTextStore() : m_texts(true, true)
{
    m_texts.SetOrderIndexes(true);
}

CIniTextStore& CIniTextStore::Instance()
{
    static CIniTextStore store;
    return store;
}

void CIniTextStore::Enter()
{
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_users;
}

void CIniTextStore::Leave()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_users > 0)
        --m_users;
}

bool CIniTextStore::Get(const std::wstring& path, std::wstring& text, int& encoding, bool& newlyRead)
{
    std::lock_guard<std::mutex> hold(m_lock);
    newlyRead = false;
    LONGLONG size = -1;
    FILETIME written{};
    const bool present = StatFile(path, size, written);
    if (Kept* kept = m_texts.GetObject(path.c_str()))
    {
        if (present && kept->size == size && CompareFileTime(&kept->written, &written) == 0)
        {
            text = kept->text;
            encoding = kept->encoding;
            return true;
        }
        m_texts.Remove(path.c_str(), -1);
    }
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return false;
    auto fresh = std::make_unique<Kept>();
    // An empty file has no encoding to keep, so kNone is recorded and not the kAnsi that
    // DecodeIniBytes would set.
    if (bytes.empty())
        fresh->encoding = IniEncoding::kNone;
    else
        DecodeIniBytes(bytes, fresh->text, fresh->encoding);
    // The stat before the read can be older than the bytes; the kept time is the one after.
    StatFile(path, fresh->size, fresh->written);
    text = fresh->text;
    encoding = fresh->encoding;
    newlyRead = true;
    // The map owns the object once AddObject succeeds; otherwise the unique_ptr frees it. The
    // caller has its copy of the text in both cases.
    if (m_texts.AddObject(path.c_str(), -1, fresh.get()))
        fresh.release();
    return true;
}

void CIniTextStore::Put(const std::wstring& path, const std::wstring& text, int encoding)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_texts.Remove(path.c_str(), -1);
    auto kept = std::make_unique<Kept>();
    kept->text = text;
    kept->encoding = encoding;
    // Without size and time there is nothing to compare later, so the text is not kept; the older
    // entry is already gone.
    if (!StatFile(path, kept->size, kept->written))
        return;
    if (m_texts.AddObject(path.c_str(), -1, kept.get()))
        kept.release();
}

void CIniTextStore::Forget(const std::wstring& path)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_texts.Remove(path.c_str(), -1);
}
} // namespace webscrub
