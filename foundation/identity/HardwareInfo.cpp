/*
 * Collects processor, disk, board, memory, video and system details into one record, mostly
 * through WMI queries. FillHardwareInfo resets the record, runs the queries in turn and passes
 * disk and video rows to the Collect functions, which need no connection of their own. A query
 * that fails leaves its own fields empty and does not stop the ones after it. GetHardwareInfo does
 * this once per process and returns copies.
 */
#include "foundation/identity/HardwareInfo.h"

#include "foundation/system/SystemInfo.h"

#include <cwctype>
#include <string>

namespace
{
constexpr wchar_t kLineFeed[] = L"\n";
constexpr wchar_t kVideoSeparator[] = L" / ";

CString Trimmed(const CString& text)
{
    std::wstring value = text.GetString();
    const size_t first = value.find_first_not_of(L" \t\r\n");
    // Text of nothing but white space ends here, so the search from the end below is sure to find
    // a character.
    if (first == std::wstring::npos)
        return CString();
    const size_t last = value.find_last_not_of(L" \t\r\n");
    return CString(value.substr(first, last - first + 1).c_str());
}

void AppendLine(CString& text, const CString& line)
{
    if (!text.IsEmpty())
        text += kLineFeed;
    text += line;
}

bool IsDiskInterface(const CString& type)
{
    // Other interface types, such as USB, are left out of the record; the comparison ignores case.
    return _wcsicmp(type.GetString(), L"ide") == 0 || _wcsicmp(type.GetString(), L"scsi") == 0;
}

int64_t AdapterMemory(const WmiRow& row)
{
    int64_t memory = 0;
    return row.GetValueInt64(L"AdapterRAM", &memory) ? memory : 0;
}

// The named property of the first row, or empty.
CString FirstRowText(CWmiConnection& wmi, const wchar_t* query, const wchar_t* property)
{
    std::vector<WmiRow> rows;
    if (!wmi.Query(query, &rows) || rows.empty())
        return CString();
    return rows.front().GetValueText(property);
}
} // namespace

void CollectDiskDrives(const std::vector<WmiRow>& rows, HardwareInfoRecord& record)
{
    for (const WmiRow& row : rows)
    {
        if (!IsDiskInterface(row.GetValueText(L"InterfaceType")))
            continue;
        // Both texts grow by one line per disk in the same order, so two disks give "A", "B"
        // beside "0", "1", and equal line numbers mean the same disk as long as no value is empty.
        AppendLine(record.diskModels, row.GetValueText(L"Model"));
        AppendLine(record.diskIndexes, row.GetValueText(L"Index"));
    }
    record.diskModels = Trimmed(record.diskModels);
    record.diskIndexes = Trimmed(record.diskIndexes);
}

void CollectVideoControllers(const std::vector<WmiRow>& rows, HardwareInfoRecord& record)
{
    CString description;
    int64_t memory = 0;
    bool anyWorking = false;
    for (const WmiRow& row : rows)
    {
        int64_t errorCode = -1;
        if (!row.GetValueInt64(L"ConfigManagerErrorCode", &errorCode) || errorCode != 0)
            continue;
        if (anyWorking)
            description += kVideoSeparator;
        description += row.GetValueText(L"Description");
        const int64_t adapterMemory = AdapterMemory(row);
        // The largest memory is kept, not the sum: 256 MB and 512 MB give 512 MB. The first
        // working adapter sets the value unconditionally, since a negative report would lose
        // against the initial 0.
        if (!anyWorking || adapterMemory > memory)
            memory = adapterMemory;
        anyWorking = true;
    }
    // With no working adapter the first row still supplies a description and memory, so the fields
    // are not left blank.
    if (!anyWorking && !rows.empty())
    {
        description = rows.front().GetValueText(L"Description");
        memory = AdapterMemory(rows.front());
    }
    record.videoDescription = Trimmed(description);
    // AdapterRAM is an unsigned 32-bit value that some drivers report as negative.
    record.videoMemory = memory < 0 ? -memory : memory;
}

void FillHardwareInfo(CWmiConnection& wmi, HardwareInfoRecord& record)
{
    // CollectDiskDrives appends to what the record holds, so a reused record would otherwise list
    // its disks twice.
    record = HardwareInfoRecord();
    if (!wmi.IsConnected())
        return;

    record.processorName = Trimmed(FirstRowText(wmi, L"SELECT * FROM Win32_Processor", L"Name"));

    std::vector<WmiRow> rows;
    if (wmi.Query(L"SELECT * FROM Win32_DiskDrive", &rows))
        CollectDiskDrives(rows, record);

    record.boardProduct = Trimmed(FirstRowText(wmi, L"SELECT * FROM Win32_BaseBoard", L"Product"));

    ULONGLONG totalBytes = 0;
    record.memoryText = GetTotalMemoryText(&totalBytes);
    record.memoryBytes = totalBytes;

    rows.clear();
    if (wmi.Query(L"SELECT Description, AdapterRAM, ConfigManagerErrorCode FROM Win32_VideoController", &rows))
        CollectVideoControllers(rows, record);

    rows.clear();
    if (wmi.Query(L"SELECT * FROM Win32_ComputerSystem", &rows) && !rows.empty())
    {
        record.systemModel = rows.front().GetValueText(L"Model");
        record.manufacturer = rows.front().GetValueText(L"Manufacturer");
    }
}

HardwareInfoRecord GetHardwareInfo()
{
    // The first result stays for the whole process, also the blank record of an attempt without a
    // connection.
    static const HardwareInfoRecord kept = [] {
        HardwareInfoRecord record;
        CWmiConnection wmi;
        FillHardwareInfo(wmi, record);
        return record;
    }();
    return kept;
}
