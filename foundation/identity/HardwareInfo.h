#pragma once
// A small inventory of the machine, read over WMI once per process.
// Every field that WMI cannot answer stays empty (or 0).
#include "foundation/identity/WmiConnection.h"

#include "platform/PlatformString.h"

#include <cstdint>
#include <vector>

struct HardwareInfoRecord
{
    CString processorName; // Win32_Processor Name, trimmed
    CString boardProduct;  // Win32_BaseBoard Product, trimmed
    CString memoryText;    // total physical memory, steps of 1024
    uint64_t memoryBytes = 0;
    CString videoDescription; // working video controllers joined by " / "
    CString diskModels;       // IDE and SCSI disks, one per line
    CString diskIndexes;      // their WMI indexes, one per line
    CString systemModel;      // Win32_ComputerSystem Model
    CString manufacturer;     // Win32_ComputerSystem Manufacturer
    int64_t videoMemory = 0;  // largest AdapterRAM of the working video controllers
};

// The first call fills the record; every call gives a copy.
HardwareInfoRecord GetHardwareInfo();

// The steps of the first call, one per query, for rows already read.
// Disk rows: only interface types "ide" and "scsi" (any case) count.
void CollectDiskDrives(const std::vector<WmiRow>& rows, HardwareInfoRecord& record);
// Controllers with ConfigManagerErrorCode 0 count; when none does, the first row stands in.
void CollectVideoControllers(const std::vector<WmiRow>& rows, HardwareInfoRecord& record);
// Fills every field from the connection; fields of failed queries stay empty.
void FillHardwareInfo(CWmiConnection& wmi, HardwareInfoRecord& record);
