// Last-write time, version texts and file version of a program file.
#include "modules/common/regtools/FileInfo.h"

#include "modules/common/regtools/RegToolsState.h"
#include "modules/common/regtools/TextRoutines.h"
#include "platform/Handles.h"
#include "platform/LazyFunction.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace regtools
{
namespace
{
// The order matches enum VersionText, because ReadVersionStrings uses one index both for the name
// looked up here and for the row of FileInfo::values it fills. A name moved here without the same
// change in the enum lands in the wrong field.
constexpr const wchar_t* kVersionTextNames[kVersionTextCount] = {
    L"Comments",        L"CompanyName",  L"ProductName",  L"ProductVersion", L"LegalCopyright", L"LegalTrademarks",
    L"FileDescription", L"PrivateBuild", L"SpecialBuild", L"FileVersion",    L"InternalName",   L"OriginalFilename",
};
constexpr size_t kQueryLength = 512;
// ReadVersionData refuses larger resources: 32767 bytes are accepted, 32768 are not.
constexpr DWORD kMaxVersionBytes = 32767;
constexpr DWORD kMinLocalisedBytes = 10;
constexpr DWORD kVersionFlagsLocalisedNeutral = 0x3; // FILE_VER_GET_LOCALISED | FILE_VER_GET_NEUTRAL
constexpr DWORD kOpenFlagsBackup = FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS; // 0x0A000000
// Both limits count texts in one string table, not translations. Four texts end the search in
// ReadVersionTexts, and fewer than three in the last table tried lead to the fallback. Exactly
// three let the loop go on but need no fallback.
constexpr int kTranslationsFound = 4;
constexpr int kTranslationsEnough = 3;
constexpr int kNoTableExamined = 1;
constexpr size_t kStringTableKeyLength = 16;
constexpr DWORD kFixedSignature = 0xFEEF04BD;

using SizeExFn = DWORD(WINAPI*)(DWORD, LPCWSTR, LPDWORD);
using InfoExFn = BOOL(WINAPI*)(DWORD, LPCWSTR, DWORD, DWORD, LPVOID);
using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);

// Every pointer taken from these is checked for null before the call, so a missing export leads to
// the older pair of functions or to a plain failure.
constinit LazyFunction<SizeExFn> s_sizeEx{L"version.dll", "GetFileVersionInfoSizeExW"};
constinit LazyFunction<InfoExFn> s_infoEx{L"version.dll", "GetFileVersionInfoExW"};
constinit LazyFunction<SizeFn> s_size{L"version.dll", "GetFileVersionInfoSizeW"};
constinit LazyFunction<InfoFn> s_info{L"version.dll", "GetFileVersionInfoW"};
constinit LazyFunction<QueryFn> s_query{L"version.dll", "VerQueryValueW"};

UniqueFileHandle OpenForTime(const wchar_t* path)
{
    struct Attempt
    {
        DWORD access;
        DWORD flags;
    };
    // Folders and files locked for reading still give their time on a later try.
    constexpr Attempt kAttempts[] = {
        {GENERIC_READ, kOpenFlagsBackup},
        {GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN},
        {0, 0},
    };
    // The first handle that opens wins. Access 0 on the last try asks for metadata only, which
    // another process that denies read sharing does not block, and a file time needs no more.
    for (const Attempt& attempt : kAttempts)
    {
        UniqueFileHandle file(CreateFileW(path, attempt.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, attempt.flags, nullptr));
        if (file)
        {
            return file;
        }
    }
    return UniqueFileHandle();
}

// Reads the version resource into data; false when there is none that fits.
bool ReadVersionData(const wchar_t* path, std::vector<BYTE>& data)
{
    DWORD size = 0;
    DWORD flags = kVersionFlagsLocalisedNeutral;
    bool useEx = false;
    const auto sizeEx = s_sizeEx.Get();
    const auto infoEx = s_infoEx.Get();
    // The Ex functions are used only as a pair, since the size and the data must come from the
    // same family.
    if (GetOSGeneration() >= OsGeneration::kVista && sizeEx && infoEx)
    {
        DWORD handle = 0;
        size = sizeEx(flags, path, &handle);
        // A result this small counts as no localised resource, and the size is asked again without
        // flags. The flags variable keeps the value that gave the final size, because infoEx must
        // be called with the same one.
        if (size < kMinLocalisedBytes)
        {
            flags = 0;
            size = sizeEx(flags, path, &handle);
        }
        useEx = size != 0;
    }
    // Also reached when the Ex pair exists but reported size 0 both times.
    if (!useEx)
    {
        const auto sizeFn = s_size.Get();
        DWORD handle = 0;
        size = sizeFn ? sizeFn(path, &handle) : 0;
    }
    if (size < 1 || size > kMaxVersionBytes)
    {
        return false;
    }
    data.assign(size, 0);
    if (useEx)
    {
        return infoEx(flags, path, 0, size, data.data()) != FALSE;
    }
    const auto infoFn = s_info.Get();
    return infoFn && infoFn(path, 0, size, data.data()) != FALSE;
}

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
size_t Align4(size_t offset)
{
    return (offset + 3) & ~static_cast<size_t>(3);
}

// One node of a version resource: wide nodes (32-bit files) have a type word
// and a UTF-16 key, narrow nodes (16-bit files) an 8-bit key.
struct VersionNode
{
    // Offsets count from the start of the whole version data, not from the parent node. The fields
    // are meaningful only after ReadNode returned true.
    size_t offset;
    size_t length;
    size_t valueLength;
    size_t keyOffset;
    size_t childrenOffset;
};

// Reads the node header at offset and finds the end of its key. True means that the node lies
// inside limit and its key is terminated inside the node, so callers can walk the key without
// further bounds checks.
bool ReadNode(const std::vector<BYTE>& data, size_t offset, size_t limit, bool wide, VersionNode& node)
{
    const size_t header = wide ? 6 : 4;
    if (offset + header > limit)
    {
        return false;
    }
    WORD length = 0;
    WORD valueLength = 0;
    memcpy(&length, &data[offset], 2);
    memcpy(&valueLength, &data[offset + 2], 2);
    // Refusing lengths below the header size also refuses zero, which would stop the sibling walk
    // in FindFirstStringTableKey from advancing.
    if (length < header || offset + length > limit)
    {
        return false;
    }
    node.offset = offset;
    node.length = length;
    node.valueLength = valueLength;
    node.keyOffset = offset + header;
    // The key ends at its terminator, inside the node.
    size_t keyEnd = node.keyOffset;
    const size_t charBytes = wide ? 2 : 1;
    for (;; keyEnd += charBytes)
    {
        if (keyEnd + charBytes > offset + length)
        {
            return false;
        }
        if (data[keyEnd] == 0 && (!wide || data[keyEnd + 1] == 0))
        {
            break;
        }
    }
    // A wide node counts its value in characters when it is text; the
    // children follow the aligned value either way.
    const size_t valueOffset = Align4(keyEnd + charBytes);
    // For a wide root at offset 0 with the key "VS_VERSION_INFO", the key starts at 6 and its
    // terminator at 36, so the value starts at 40. A value of 52 bytes puts the children at 92.
    // The result may lie past the node's end; the next ReadNode or the loop condition catches
    // that.
    node.childrenOffset = Align4(valueOffset + valueLength);
    return true;
}

bool KeyEquals(const std::vector<BYTE>& data, const VersionNode& node, bool wide, const char* expected)
{
    const size_t charBytes = wide ? 2 : 1;
    size_t at = node.keyOffset;
    for (; *expected; ++expected, at += charBytes)
    {
        if (at + charBytes > node.offset + node.length || data[at] != static_cast<BYTE>(*expected) ||
            (wide && data[at + 1] != 0))
        {
            return false;
        }
    }
    // The terminator must follow at once, so a longer key that merely begins with the expected
    // text does not match.
    return at + charBytes <= node.offset + node.length && data[at] == 0 && (!wide || data[at + 1] == 0);
}

// The key of the first string table below "StringFileInfo", as narrow text.
bool FindFirstStringTableKey(const std::vector<BYTE>& data, char (&key)[kStringTableKeyLength + 1])
{
    VersionNode root{};
    bool wide = true;
    // The wide layout is tried first. A narrow root read that way starts its key two bytes late,
    // so the name comparison fails and the narrow attempt follows.
    if (!ReadNode(data, 0, data.size(), true, root) || !KeyEquals(data, root, true, "VS_VERSION_INFO"))
    {
        wide = false;
        if (!ReadNode(data, 0, data.size(), false, root) || !KeyEquals(data, root, false, "VS_VERSION_INFO"))
        {
            return false;
        }
    }
    const size_t rootEnd = root.offset + root.length;
    for (size_t offset = root.childrenOffset; offset < rootEnd;)
    {
        VersionNode child{};
        if (!ReadNode(data, offset, rootEnd, wide, child))
        {
            return false;
        }
        if (KeyEquals(data, child, wide, "StringFileInfo"))
        {
            VersionNode table{};
            // Only the first child is read. An empty "StringFileInfo" has no room for a node
            // header, so ReadNode fails here.
            if (!ReadNode(data, child.childrenOffset, child.offset + child.length, wide, table))
            {
                return false;
            }
            const size_t charBytes = wide ? 2 : 1;
            size_t i = 0;
            // Copies the low byte of each character, which is enough for hexadecimal digits. It
            // ends at the terminator or after 16 characters, and key has one more place for the
            // final zero.
            for (size_t at = table.keyOffset; i < kStringTableKeyLength && data[at] != 0; ++i, at += charBytes)
            {
                key[i] = static_cast<char>(data[at]);
            }
            key[i] = 0;
            return true;
        }
        // Siblings start on four-byte boundaries, so a child of 30 bytes moves the walk on by 32.
        offset += Align4(child.length);
    }
    return false;
}

// Language 0x0409 with code page 0x04B0 gives the prefix "\StringFileInfo\040904B0\".
int ReadStringsForLanguage(const void* data, WORD language, WORD codePage, FileInfo& record)
{
    wchar_t prefix[64] = {};
    swprintf(prefix, std::size(prefix), L"\\StringFileInfo\\%04X%04X\\", language, codePage);
    return ReadVersionStrings(data, prefix, record);
}

// Returns the count for the last table tried, not a sum: two texts under the first translation and
// five under the second give 5. Without any table the starting value kNoTableExamined comes back.
int ReadVersionTexts(const std::vector<BYTE>& data, FileInfo& record)
{
    const auto query = s_query.Get();
    int count = kNoTableExamined;
    bool haveTranslations = false;
    WORD* translations = nullptr;
    UINT bytes = 0;
    // The value is an array of language and code page pairs, four bytes each. The pointer leads
    // into data, so it is not freed and is valid only while data lives.
    if (query && query(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &bytes) &&
        translations && bytes >= 2 * sizeof(WORD))
    {
        haveTranslations = true;
        // Every try writes into the same record: a text found under an earlier
        // translation stays unless a later one has the same name.
        for (UINT pair = 0; pair < bytes / (2 * sizeof(WORD)); ++pair)
        {
            count = ReadStringsForLanguage(data.data(), translations[2 * pair], translations[2 * pair + 1], record);
            if (count >= kTranslationsFound)
            {
                break;
            }
        }
    }
    if (!haveTranslations || count < kTranslationsEnough)
    {
        char key[kStringTableKeyLength + 1] = {};
        if (FindFirstStringTableKey(data, key))
        {
            const uint32_t languageAndCodePage = ParseHexA(key, static_cast<int>(kStringTableKeyLength));
            // The key "040904B0" splits into language 0x0409 and code page 0x04B0. The new count
            // replaces the earlier one even when it is lower.
            count =
                ReadStringsForLanguage(data.data(), HIWORD(languageAndCodePage), LOWORD(languageAndCodePage), record);
        }
    }
    return count;
}

bool ReadFixedVersion(const std::vector<BYTE>& data, FileInfo& record)
{
    const auto query = s_query.Get();
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT bytes = 0;
    // Size and signature are checked before any field is used. On failure the record is untouched,
    // so the version parts keep the zeros GetFileInfo gave them.
    if (!query || !query(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &bytes) || !fixed ||
        bytes < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != kFixedSignature)
    {
        return false;
    }
    // Each 32-bit word holds two parts: 0x000A0001 and 0x00020003 read as 10.1.2.3.
    record.major = HIWORD(fixed->dwFileVersionMS);
    record.minor = LOWORD(fixed->dwFileVersionMS);
    record.build = HIWORD(fixed->dwFileVersionLS);
    record.revision = LOWORD(fixed->dwFileVersionLS);
    return true;
}
} // namespace

int ReadVersionStrings(const void* versionData, const wchar_t* prefix, FileInfo& record)
{
    const auto query = s_query.Get();
    if (!versionData || !prefix || !query)
    {
        return 0;
    }
    int found = 0;
    for (int index = 0; index < kVersionTextCount; ++index)
    {
        wchar_t name[kQueryLength] = {};
        // A negative result means that prefix and name do not fit in the buffer; that text is
        // skipped and not counted.
        if (swprintf(name, kQueryLength, L"%ls%ls", prefix, kVersionTextNames[index]) < 0)
        {
            continue;
        }
        wchar_t* value = nullptr;
        UINT length = 0;
        if (query(versionData, name, reinterpret_cast<void**>(&value), &length) && value)
        {
            // Cuts the text to 127 characters and a terminator. Rows whose text is absent are not
            // written, so an earlier call's result stays in them.
            lstrcpynW(record.values[index], value, kVersionTextLength);
            ++found;
        }
    }
    return found;
}

DWORD GetFileInfo(FileInfo& record)
{
    // Forces a terminator, so that a path filling the whole array cannot be read past its end.
    record.path[kFileInfoPathLength - 1] = 0;
    wchar_t path[kFileInfoPathLength] = {};
    const DWORD longLength = GetLongPathNameW(record.path, path, kFileInfoPathLength);
    // Zero is a failure, and a value of at least the buffer size is the length that would be
    // needed. Both fall back to the path as given.
    if (longLength == 0 || longLength >= kFileInfoPathLength)
    {
        lstrcpynW(path, record.path, kFileInfoPathLength);
    }
    // The path had to move to the local buffer first, because this clears it with everything else,
    // flags included.
    memset(&record, 0, sizeof(record));
    lstrcpynW(record.path, path, kFileInfoPathLength);
    if (!record.path[0])
    {
        return 0;
    }
    {
        UniqueFileHandle file = OpenForTime(record.path);
        if (!file)
        {
            return 0;
        }
        FILETIME written{};
        FILETIME local{};
        // If the time cannot be read, lastWritten stays zero and the version is still tried.
        if (GetFileTime(file.Get(), nullptr, nullptr, &written) && FileTimeToLocalFileTime(&written, &local))
        {
            FileTimeToSystemTime(&local, &record.lastWritten);
        }
    }
    std::vector<BYTE> data;
    try
    {
        if (!ReadVersionData(record.path, data))
        {
            return 1;
        }
        const int count = ReadVersionTexts(data, record);
        // Twelve texts and the fixed information give 13; no string table but fixed information
        // gives 2.
        return static_cast<DWORD>(count) + (ReadFixedVersion(data, record) ? 1 : 0);
    }
    catch (...)
    {
        return 1; // no memory for the version data
    }
}

} // namespace regtools
