#pragma once
// The call table of the outside recovery engine, undelete.dll in the "common"
// folder beside the module folders. Its one export hands out the table:
//
//   UndeleteEngineTable* table = UndeleteDLLEntryW();      // null: no engine
//   volumes = table->GetVolumes(&count, &unused);          // every volume it can read
//   instance = table->CreateInstance();
//   table->OpenVolume(instance, volumes[i].volumeName);
//   object = table->GetVolumeObject(instance);
//   table->Scan(object, mode, &root, callback, context, 0); // root valid until ReleaseVolumeObject
//   ... read streams of the records below root ...
//   table->ReleaseVolumeObject(object); table->CloseVolume(instance); table->ReleaseInstance(instance);
//   table->FreeVolumes(volumes);
//
// The records belong to the engine and die with the volume object: whoever
// keeps something of them copies it. The shipped engine is a 32-bit stdcall
// library; the offsets below are pinned for that build. The 64-bit build
// (which only runs the tests) has the same members with pointer-size fields.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#define UNDELETE_API __stdcall

constexpr uint32_t kUndeleteEncryptedAttribute = 0x4000;
// Scan modes by file system.
constexpr int kUndeleteScanModeFat = 14;
constexpr int kUndeleteScanModeOther = 12;
// Callback events.
constexpr int kUndeleteEventAskCancel = 0;
constexpr int kUndeleteEventProgress = 2;
// ReadRawEncrypted's answer when the reader was cancelled (ERROR_CANCELLED).
constexpr DWORD kUndeleteRawCancelled = 1223;
constexpr size_t kUndeleteTransferBytes = 1048576;

// The first field points to the wide name; the engine may keep more behind it.
struct UndeleteNameHolder
{
    const wchar_t* name;
};

#pragma pack(push, 4)
struct UndeleteStreamInfo
{
    const wchar_t* name; // null: the main stream
    uint32_t reserved[2];
    uint64_t size;
    UndeleteStreamInfo* next;
};
#pragma pack(pop)

struct UndeleteFileRecord;

struct UndeleteFolderEntry
{
    UndeleteNameHolder* name;
    UndeleteFileRecord* record;
};

struct UndeleteFileRecord
{
    uint32_t isFolder; // 0 for a file
    uint32_t attributes;
    uint32_t state; // 1 or 2: recoverable
    UndeleteNameHolder* name;
    uint32_t reserved1[2];
    FILETIME time;
    uint32_t reserved2[2];
    UndeleteStreamInfo* firstStream;
    UndeleteFolderEntry* entries;
    uint32_t entryCount;
};

constexpr size_t kUndeleteVolumeNameChars = 360;
constexpr size_t kUndeleteFileSystemChars = 160;

struct UndeleteVolumeRecord
{
    wchar_t volumeName[kUndeleteVolumeNameChars];
    wchar_t fileSystemName[kUndeleteFileSystemChars];
};

// event, text, value, context; answers non-zero to cancel at event 0.
using UndeleteEngineCallback = int(UNDELETE_API*)(int event, const wchar_t* text, int value, void* context);

struct UndeleteEngineTable
{
    UndeleteVolumeRecord*(UNDELETE_API* GetVolumes)(uint16_t* count, uint32_t* unused);
    void(UNDELETE_API* FreeVolumes)(UndeleteVolumeRecord* volumes);
    void*(UNDELETE_API* CreateInstance)();
    BOOL(UNDELETE_API* OpenVolume)(void* instance, const wchar_t* volumeName);
    uint32_t(UNDELETE_API* GetClusterSize)(void* volumeObject);
    void(UNDELETE_API* CloseVolume)(void* instance);
    void(UNDELETE_API* ReleaseInstance)(void* instance);
    void*(UNDELETE_API* NotCalled7)();
    void*(UNDELETE_API* NotCalled8)();
    void*(UNDELETE_API* GetVolumeObject)(void* instance);
    BOOL(UNDELETE_API* Scan)
    (void* volumeObject, int mode, UndeleteFileRecord** root, UndeleteEngineCallback callback, void* context,
     int reserved);
    void(UNDELETE_API* ReleaseVolumeObject)(void* volumeObject);
    void*(UNDELETE_API* OpenStream)(void* volumeObject, UndeleteStreamInfo* stream);
    BOOL(UNDELETE_API* ReadClusters)(void* streamHandle, void* buffer, uint32_t clusterCount);
    void(UNDELETE_API* CloseStream)(void* streamHandle);
    void*(UNDELETE_API* OpenRawEncrypted)(void* volumeObject, UndeleteStreamInfo* firstStream, void* buffer,
                                          uint32_t bufferBytes, int reserved1, int reserved2);
    // Also the import callback of WriteEncryptedFileRaw: (buffer, context, in/out length).
    DWORD(UNDELETE_API* ReadRawEncrypted)(BYTE* buffer, void* rawContext, ULONG* length);
    void(UNDELETE_API* CloseRawEncrypted)(void* rawContext);
};

using UndeleteEntryFunction = UndeleteEngineTable*(UNDELETE_API*)();
constexpr char kUndeleteEntryName[] = "UndeleteDLLEntryW";

static_assert(sizeof(UndeleteEngineTable) == 18 * sizeof(void*));
static_assert(offsetof(UndeleteEngineTable, GetVolumeObject) == 9 * sizeof(void*));
static_assert(offsetof(UndeleteEngineTable, CloseRawEncrypted) == 17 * sizeof(void*));
static_assert(sizeof(UndeleteVolumeRecord) == 1040);
static_assert(offsetof(UndeleteVolumeRecord, fileSystemName) == 720);
#if defined(_M_IX86) || defined(__i386__)
static_assert(offsetof(UndeleteFileRecord, name) == 12);
static_assert(offsetof(UndeleteFileRecord, time) == 24);
static_assert(offsetof(UndeleteFileRecord, firstStream) == 40);
static_assert(offsetof(UndeleteFileRecord, entries) == 44);
static_assert(offsetof(UndeleteFileRecord, entryCount) == 48);
static_assert(offsetof(UndeleteStreamInfo, size) == 12);
static_assert(offsetof(UndeleteStreamInfo, next) == 20);
static_assert(sizeof(UndeleteFolderEntry) == 8);
#endif
