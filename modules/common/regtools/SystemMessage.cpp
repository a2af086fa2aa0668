// The text of a system error or status code, from the system's messages or
// from the message tables of the DLLs that hold the codes FormatMessage does
// not know (status codes, network and internet errors).
#include "modules/common/regtools/SystemInfo.h"

#include "modules/common/regtools/TextRoutines.h"
#include "platform/Handles.h"
#include "platform/LazyFunction.h"

#include <cwchar>
#include <vector>

namespace regtools
{
namespace
{
// Finds the text for a code with FormatMessageW and, when that gives nothing, by decoding the raw
// message tables of a few DLLs. The search is nested: SearchMessageTables goes through the
// modules, SearchModule through the numbered tables of one module, and SearchTable through the
// blocks and entries of one table; the first hit ends it. Both ways fill the same local buffer,
// which GetSystemMessageText then cuts to the caller's size, cleans and trims. A DLL mapped just
// for the search stays mapped until its text has been copied.
constexpr size_t kMessageLength = 1024;
constexpr size_t kMaxMessageTables = 1024;
constexpr DWORD kLanguageNeutralDefault = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT); // 1024
constexpr WORD kEntryAnsi = 0;
constexpr WORD kEntryUnicode = 1;
constexpr DWORD kEntryHeaderBytes = 4; // Length and Flags
constexpr DWORD kBlockBytes = 12;      // LowId, HighId, OffsetToEntries

struct MessageModule
{
    const wchar_t* name;
    bool loadAsData; // not normally loaded: read it as a data file
};
// The order matters: when two modules define the same code, the earlier one supplies the text.
constexpr MessageModule kMessageModules[] = {
    {L"ntdll.dll", false},
    {L"kernel32.dll", false},
    {L"netmsg.dll", true},
    {L"wininet.dll", true},
};

enum class TableResult
{
    // Also the answer for a table whose offsets or lengths do not add up, so the search goes on
    // with the next table.
    NotHere,
    Found,
    // Ends the search in this module only; the following modules are still tried.
    GiveUp, // an entry of a kind this reader does not know
};

DWORD ReadDword(const BYTE* data)
{
    DWORD value;
    // Copying avoids a misaligned read, as the position comes from offsets in the data. The caller
    // must have checked that the bytes exist.
    memcpy(&value, data, sizeof(value));
    return value;
}

WORD ReadWord(const BYTE* data)
{
    WORD value;
    memcpy(&value, data, sizeof(value));
    return value;
}

// Walks one message-table resource; every offset is checked against its size.
TableResult SearchTable(const BYTE* data, DWORD size, DWORD code, wchar_t* out, size_t outCount)
{
    if (size < sizeof(DWORD))
    {
        return TableResult::NotHere;
    }
    const DWORD blockCount = ReadDword(data);
    // Dividing the space left, instead of multiplying the count, cannot overflow. A table of 40
    // bytes has room for (40 - 4) / 12 = 3 blocks at most.
    if (blockCount > (size - sizeof(DWORD)) / kBlockBytes)
    {
        return TableResult::NotHere;
    }
    for (DWORD block = 0; block < blockCount; ++block)
    {
        const BYTE* header = data + sizeof(DWORD) + block * kBlockBytes;
        const DWORD low = ReadDword(header);
        const DWORD high = ReadDword(header + 4);
        DWORD offset = ReadDword(header + 8);
        if (code < low || code > high)
        {
            continue;
        }
        // A block stores only the offset of its first entry, and entries vary in length, so the
        // walk must begin at low: for low 5 and code 7, two entries are stepped over. The loop
        // needs no end condition because code lies within the block's range, and a bad offset or
        // length returns earlier.
        for (DWORD id = low;; ++id)
        {
            // The first test keeps the unsigned subtraction in the second from wrapping.
            if (offset > size || size - offset < kEntryHeaderBytes)
            {
                return TableResult::NotHere;
            }
            const WORD length = ReadWord(data + offset);
            // The length includes the header. A smaller value would make textBytes wrap, and a
            // zero would keep the walk on the same entry.
            if (length < kEntryHeaderBytes || length > size - offset)
            {
                return TableResult::NotHere;
            }
            if (id == code)
            {
                const WORD flags = ReadWord(data + offset + 2);
                const BYTE* text = data + offset + kEntryHeaderBytes;
                const DWORD textBytes = length - kEntryHeaderBytes;
                if (flags == kEntryUnicode)
                {
                    const size_t chars = textBytes / sizeof(wchar_t);
                    size_t copied = 0;
                    // Stops at a terminator, at the end of the entry or one short of outCount,
                    // whichever comes first, so there is room for the final zero. outCount must be
                    // at least 1.
                    for (; copied < chars && copied + 1 < outCount; ++copied)
                    {
                        wchar_t c;
                        memcpy(&c, text + copied * sizeof(wchar_t), sizeof(c));
                        if (!c)
                        {
                            break;
                        }
                        out[copied] = c;
                    }
                    out[copied] = 0;
                    return TableResult::Found;
                }
                if (flags == kEntryAnsi)
                {
                    std::vector<char> narrow(reinterpret_cast<const char*>(text),
                                             reinterpret_cast<const char*>(text) + textBytes);
                    // The conversion reads up to a zero, which the entry itself need not contain.
                    narrow.push_back(0);
                    NarrowToWideBuffer(narrow.data(), out, outCount * sizeof(wchar_t));
                    return TableResult::Found;
                }
                return TableResult::GiveUp;
            }
            offset += length;
        }
    }
    return TableResult::NotHere;
}

BOOL CALLBACK CollectTableName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR parameter)
{
    auto& names = *reinterpret_cast<std::vector<WORD>*>(parameter);
    // Tables named by strings are skipped, as the system's own are numbered.
    if (IS_INTRESOURCE(name))
    {
        // For a numbered resource the pointer is no address: its value is the number.
        names.push_back(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
    }
    // Returning FALSE ends the enumeration; the names collected so far are still searched.
    return names.size() < kMaxMessageTables;
}

bool SearchModule(HMODULE module, DWORD code, wchar_t* out, size_t outCount)
{
    std::vector<WORD> names;
    names.reserve(16);
    EnumResourceNamesW(module, RT_MESSAGETABLE, CollectTableName, reinterpret_cast<LONG_PTR>(&names));
    for (const WORD name : names)
    {
        const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(name), RT_MESSAGETABLE);
        const HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
        // The data belongs to the module and needs no release, but it is valid only while the
        // module stays loaded.
        const auto* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
        if (!data)
        {
            continue;
        }
        switch (SearchTable(data, SizeofResource(module, resource), code, out, outCount))
        {
        case TableResult::Found:
            return true;
        case TableResult::GiveUp:
            return false;
        case TableResult::NotHere:
            break;
        }
    }
    return false;
}

bool SearchMessageTables(DWORD code, wchar_t* out, size_t outCount)
{
    for (const MessageModule& entry : kMessageModules)
    {
        // Declared inside the loop so that a mapped DLL is released after its own pass, and also
        // on the early return. A handle from GetModuleHandleW carries no reference and is not put
        // in here.
        UniqueLibrary dataFile;
        HMODULE module = GetModuleHandleW(entry.name);
        if (!module && entry.loadAsData)
        {
            wchar_t path[MAX_PATH] = {};
            if (!GetSystemFilePath(entry.name, path))
            {
                continue;
            }
            // Mapping as a data file runs none of the DLL's code, yet the handle works with the
            // resource functions.
            dataFile.Reset(LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE));
            module = dataFile.Get();
        }
        if (module && SearchModule(module, code, out, outCount))
        {
            return true;
        }
    }
    return false;
}
} // namespace

size_t GetSystemMessageText(DWORD code, wchar_t* buffer, size_t sizeInBytes)
{
    if (!buffer)
    {
        return 0;
    }
    memset(buffer, 0, sizeInBytes);
    // An odd byte at the end is not used: 7 bytes hold 3 characters, terminator included.
    const size_t capacity = sizeInBytes / sizeof(wchar_t);
    if (capacity == 0)
    {
        return 0;
    }
    if (code != 0)
    {
        wchar_t message[kMessageLength] = {};
        // Inserts are left in the text: without arguments FormatMessage would
        // otherwise read them from nowhere.
        const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                            kLanguageNeutralDefault, message, kMessageLength, nullptr);
        if (length == 0 || message[0] == 0)
        {
            message[0] = 0;
            // The result can be ignored, because a failed search leaves the message empty and the
            // steps below then produce an empty text.
            SearchMessageTables(code, message, kMessageLength);
        }
        // A longer message is cut to leave room for the terminator: with a capacity of 4, three
        // characters are kept.
        const size_t kept =
            wcsnlen(message, kMessageLength) < capacity ? wcsnlen(message, kMessageLength) : capacity - 1;
        for (size_t i = 0; i < kept; ++i)
        {
            wchar_t c = message[i];
            if (c == L'%')
            {
                c = L'-'; // the text must never act as a format itself
            }
            else if (c == L'\n' || c == L'\r' || c == L'\a')
            {
                // Each control character becomes its own space, so a CR LF pair leaves two.
                c = L' ';
            }
            buffer[i] = c;
        }
        buffer[kept] = 0;
    }
    // Trimming comes after the replacement, when line breaks at the end have already become
    // spaces, and the length is measured last so that it matches the final text.
    TrimText(buffer);
    return wcslen(buffer);
}

} // namespace regtools
