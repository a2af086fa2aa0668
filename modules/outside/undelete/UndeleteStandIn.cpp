// The recovery engine's stand-in: undelete.dll's one export hands out the call
// table, served from the fixture volumes of VolumeFixture.h. A test names its
// fixture by the environment variable ALTIVO_UNDELETE_FIXTURE ("scan" reads
// undelete-scan.txt beside this DLL and logs to undelete-scan.log), so tests
// that run at the same time never share a file. Scan asks the cancel question
// before every folder and reports the fixture's progress values.
#include "modules/common/contracts/UndeleteEngine.h"
#include "modules/outside/common/StandInLog.h"
#include "modules/outside/undelete/VolumeFixture.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

using namespace undeletestandin;

namespace
{
// Held by GetVolumes, CreateInstance, OpenVolume and GetVolumeObject while they use the volume
// list or the next instance number.
std::mutex g_lock;
std::vector<FixtureVolume> g_volumes;
int g_nextInstance = 1;

std::wstring FixtureName()
{
    wchar_t name[64] = {};
    const DWORD length = GetEnvironmentVariableW(L"ALTIVO_UNDELETE_FIXTURE", name, static_cast<DWORD>(std::size(name)));
    // On success the returned length leaves out the terminator; for a buffer that is too small it
    // is the size needed. So names of up to 63 characters are taken, and an unset, empty or longer
    // one becomes "default".
    return length > 0 && length < std::size(name) ? std::wstring(name) : std::wstring(L"default");
}

void Log(const std::wstring& line)
{
    AppendStandInLog((L"undelete-" + FixtureName() + L".log").c_str(), line);
}

void LoadVolumes()
{
    // Replaces the whole list, which ends the life of pointers into the old one. The caller must
    // hold g_lock.
    g_volumes = ParseVolumeFixture(ReadStandInFile((L"undelete-" + FixtureName() + L".txt").c_str()));
}

// What the host holds as an instance handle. The volume is an index into g_volumes and stays -1
// until OpenVolume succeeds.
struct Instance
{
    int id = 0;
    int volume = -1;
};

// The records of one scanned volume, alive until ReleaseVolumeObject.
struct VolumeObject
{
    const FixtureVolume* volume = nullptr;
    // Deques, because push_back on them leaves existing elements where they are. Records, names
    // and streams point at one another while more are being added, and a vector would move them.
    std::deque<UndeleteFileRecord> records;
    std::deque<UndeleteNameHolder> holders;
    std::deque<std::wstring> names;
    std::deque<UndeleteStreamInfo> streams;
    std::deque<std::vector<UndeleteFolderEntry>> entryLists;
    // Leads from a stream description given to the host back to its fixture stream; OpenStream and
    // OpenRawEncrypted accept only pointers found here.
    std::map<const UndeleteStreamInfo*, const FixtureStream*> streamSources;
};

// One step of the tree built between the flat fixture paths and the engine's records. All children
// are owned in children; folders indexes only the folders among them by name.
struct Node
{
    const FixtureEntry* entry = nullptr; // null: a folder met only on the way
    std::wstring name;
    std::vector<std::unique_ptr<Node>> children;
    std::map<std::wstring, Node*> folders;
};

// Finds or makes the folder, so paths with a common parent meet in one node. The comparison is
// exact: "Docs" and "docs" become two folders.
Node* FolderChild(Node& parent, const std::wstring& name)
{
    const auto found = parent.folders.find(name);
    if (found != parent.folders.end())
        return found->second;
    parent.children.push_back(std::make_unique<Node>());
    Node* child = parent.children.back().get();
    child->name = name;
    parent.folders.emplace(name, child);
    return child;
}

// The text is stored in the object first, because the holder keeps only a pointer to it.
UndeleteNameHolder* Holder(VolumeObject& object, const std::wstring& name)
{
    object.names.push_back(name);
    object.holders.push_back({object.names.back().c_str()});
    return &object.holders.back();
}

// Works depth first and adds a node's record before those of its children, so the root's record is
// the first in the list. The record pointer stays good through the recursion because the deque
// does not move its elements.
UndeleteFileRecord* Build(VolumeObject& object, const Node& node)
{
    object.records.push_back({});
    UndeleteFileRecord* record = &object.records.back();
    const bool folder = !node.entry || node.entry->folder;
    record->isFolder = folder ? 1 : 0;
    if (node.entry)
    {
        record->attributes = node.entry->attributes;
        record->state = node.entry->state;
        // Splits the 64-bit time into the two halves of a FILETIME: 0x100000002 gives low 2 and
        // high 1.
        record->time.dwLowDateTime = static_cast<DWORD>(node.entry->time);
        record->time.dwHighDateTime = static_cast<DWORD>(node.entry->time >> 32);
        // Chains the streams in fixture order: the first hangs on the record, each later one on
        // the next pointer of the stream before it.
        UndeleteStreamInfo* previous = nullptr;
        for (const FixtureStream& stream : node.entry->streams)
        {
            object.streams.push_back({});
            UndeleteStreamInfo* info = &object.streams.back();
            // A stream without a name is given a null name, not an empty one.
            info->name = stream.name.empty() ? nullptr : Holder(object, stream.name)->name;
            info->size = stream.size;
            object.streamSources[info] = &stream;
            (previous ? previous->next : record->firstStream) = info;
            previous = info;
        }
    }
    record->name = Holder(object, node.name);
    if (folder)
    {
        // The recursion below appends more lists while this reference is in use, which the deque
        // allows.
        object.entryLists.emplace_back();
        std::vector<UndeleteFolderEntry>& entries = object.entryLists.back();
        for (const auto& child : node.children)
            entries.push_back({Holder(object, child->name), Build(object, *child)});
        // Taken only after the loop, since push_back may move the vector's storage. A folder
        // without children gets a count of 0.
        record->entries = entries.data();
        record->entryCount = static_cast<uint32_t>(entries.size());
    }
    return record;
}

// The records of the volume's entries, folders along their paths made once.
UndeleteFileRecord* BuildRecords(VolumeObject& object)
{
    // The tree lives only for this call. Build copies the names into the object, so no record
    // points back into a node.
    Node root;
    for (const FixtureEntry& entry : object.volume->entries)
    {
        Node* at = &root;
        size_t start = 0;
        // For "a\b\c.txt" the loop enters folders a and b, and what remains after the last
        // backslash, "c.txt", is the entry's own name.
        for (size_t end = entry.path.find(L'\\'); end != std::wstring::npos; end = entry.path.find(L'\\', start))
        {
            at = FolderChild(*at, entry.path.substr(start, end - start));
            start = end + 1;
        }
        const std::wstring name = entry.path.substr(start);
        // A folder line may name a folder already made by an earlier path; it then adds its entry
        // and the children stay. A file always gets a node of its own, so two files with the same
        // path both appear.
        if (entry.folder)
            FolderChild(*at, name)->entry = &entry;
        else
        {
            at->children.push_back(std::make_unique<Node>());
            at->children.back()->entry = &entry;
            at->children.back()->name = name;
        }
    }
    return Build(object, root);
}

// An open stream's read state. chunk counts the ReadClusters calls, and failAt is the call that
// must fail, 0 for none.
struct StreamHandle
{
    const FixtureStream* stream = nullptr;
    uint32_t clusterSize = 0;
    uint64_t position = 0;
    int chunk = 0;
    int failAt = 0;
};

struct RawContext
{
    const FixtureStream* stream = nullptr;
    uint64_t position = 0;
};

UndeleteVolumeRecord* UNDELETE_API GetVolumes(uint16_t* count, uint32_t* unused)
{
    const std::lock_guard<std::mutex> hold(g_lock);
    LoadVolumes();
    Log(L"GetVolumes " + std::to_wstring(g_volumes.size()));
    // At least one record is allocated even without volumes. The parentheses zero the array, and
    // as the copies below leave the last character alone, the names stay terminated.
    auto* records = new UndeleteVolumeRecord[std::max<size_t>(g_volumes.size(), 1)]();
    for (size_t i = 0; i < g_volumes.size(); ++i)
    {
        wcsncpy(records[i].volumeName, g_volumes[i].name.c_str(), kUndeleteVolumeNameChars - 1);
        wcsncpy(records[i].fileSystemName, g_volumes[i].fileSystem.c_str(), kUndeleteFileSystemChars - 1);
    }
    if (count)
        *count = static_cast<uint16_t>(g_volumes.size());
    if (unused)
        *unused = 0;
    return records;
}

void UNDELETE_API FreeVolumes(UndeleteVolumeRecord* volumes)
{
    Log(L"FreeVolumes");
    delete[] volumes;
}

void* UNDELETE_API CreateInstance()
{
    const std::lock_guard<std::mutex> hold(g_lock);
    auto* instance = new Instance{g_nextInstance++, -1};
    Log(L"CreateInstance " + std::to_wstring(instance->id));
    return instance;
}

BOOL UNDELETE_API OpenVolume(void* handle, const wchar_t* name)
{
    auto* instance = static_cast<Instance*>(handle);
    const std::lock_guard<std::mutex> hold(g_lock);
    // Lets a host open a volume without calling GetVolumes first; a list already loaded is used as
    // it is.
    if (g_volumes.empty())
        LoadVolumes();
    for (size_t i = 0; i < g_volumes.size(); ++i)
        if (instance && name && _wcsicmp(g_volumes[i].name.c_str(), name) == 0)
        {
            // With the "open" fault the name is found but the instance keeps the volume it had.
            const bool fails = g_volumes[i].HasFault(L"open");
            Log(L"OpenVolume " + std::to_wstring(instance->id) + L" " + name + (fails ? L" failed" : L" ok"));
            if (fails)
                return FALSE;
            instance->volume = static_cast<int>(i);
            return TRUE;
        }
    Log(L"OpenVolume unknown " + std::wstring(name ? name : L""));
    return FALSE;
}

uint32_t UNDELETE_API GetClusterSize(void* handle)
{
    // Takes the handle from GetVolumeObject, while CloseVolume takes the one from CreateInstance.
    return handle ? static_cast<VolumeObject*>(handle)->volume->clusterSize : 0;
}

// Only logs: the instance keeps its volume index, and volume objects made from it stay alive until
// ReleaseVolumeObject.
void UNDELETE_API CloseVolume(void* handle)
{
    Log(L"CloseVolume " + std::to_wstring(static_cast<Instance*>(handle)->id));
}

void UNDELETE_API ReleaseInstance(void* handle)
{
    auto* instance = static_cast<Instance*>(handle);
    Log(L"ReleaseInstance " + std::to_wstring(instance ? instance->id : 0));
    delete instance;
}

// Fills two slots of the table; its log line shows when a host uses one of them.
void* UNDELETE_API NotCalled()
{
    Log(L"NotCalled");
    return nullptr;
}

void* UNDELETE_API GetVolumeObject(void* handle)
{
    auto* instance = static_cast<Instance*>(handle);
    const std::lock_guard<std::mutex> hold(g_lock);
    if (!instance || instance->volume < 0 || g_volumes[instance->volume].HasFault(L"nullobject"))
    {
        Log(L"GetVolumeObject null");
        return nullptr;
    }
    auto* object = new VolumeObject;
    // The object borrows the volume from g_volumes, so it must not be used after GetVolumes has
    // loaded the list again.
    object->volume = &g_volumes[instance->volume];
    Log(L"GetVolumeObject " + object->volume->name);
    return object;
}

BOOL UNDELETE_API Scan(void* handle, int mode, UndeleteFileRecord** root, UndeleteEngineCallback callback,
                       void* context, int /*reserved*/)
{
    auto* object = static_cast<VolumeObject*>(handle);
    const std::wstring prefix = L"Scan " + object->volume->name + L" mode " + std::to_wstring(mode);
    // Cleared first, so a failed or cancelled scan leaves the host with null.
    if (root)
        *root = nullptr;
    if (object->volume->HasFault(L"scanfalse"))
    {
        Log(prefix + L" false");
        return FALSE;
    }
    // The question comes before each value. With the values 10 and 50 and a yes to the second
    // question, the host sees only 10 and the scan returns FALSE.
    for (const int value : object->volume->progress)
    {
        if (callback && callback(kUndeleteEventAskCancel, L"", 0, context))
        {
            Log(prefix + L" cancelled");
            return FALSE;
        }
        if (callback)
            callback(kUndeleteEventProgress, L"", value, context);
    }
    if (object->volume->HasFault(L"hold"))
    {
        // Only the host ends it; one that never does (its test failed) is let go after ten minutes, far
        // beyond any wait of a test.
        constexpr ULONGLONG kLongestHoldMs = 10 * 60 * 1000;
        constexpr DWORD kAskMs = 20;
        const ULONGLONG end = GetTickCount64() + kLongestHoldMs;
        // When the time runs out, the scan goes on below and ends like one without the "hold"
        // fault.
        while (GetTickCount64() < end)
        {
            if (callback && callback(kUndeleteEventAskCancel, L"", 0, context))
            {
                Log(prefix + L" cancelled");
                return FALSE;
            }
            Sleep(kAskMs);
        }
    }
    // Here the call reports success although the root stays null, a case the host has to handle.
    if (object->volume->HasFault(L"nullroot"))
    {
        Log(prefix + L" no root");
        return TRUE;
    }
    // Built once per object, so a second scan returns the same records and pointers from the first
    // stay good.
    if (object->records.empty())
        BuildRecords(*object);
    if (root)
        *root = &object->records.front();
    Log(prefix + L" ok");
    return TRUE;
}

void UNDELETE_API ReleaseVolumeObject(void* handle)
{
    auto* object = static_cast<VolumeObject*>(handle);
    Log(L"ReleaseVolumeObject " + (object ? object->volume->name : std::wstring()));
    delete object;
}

void* UNDELETE_API OpenStream(void* handle, UndeleteStreamInfo* stream)
{
    auto* object = static_cast<VolumeObject*>(handle);
    // The empty iterator only gives both branches one type. The null test in the next condition
    // comes first, so it is never compared.
    const auto source = object ? object->streamSources.find(stream) : decltype(object->streamSources.end()){};
    if (!object || source == object->streamSources.end())
    {
        Log(L"OpenStream unknown");
        return nullptr;
    }
    const int failAt = object->volume->HasFault(L"readfail") ? object->volume->readFailChunk : 0;
    return new StreamHandle{source->second, object->volume->clusterSize, 0, 0, failAt};
}

BOOL UNDELETE_API ReadClusters(void* handle, void* buffer, uint32_t clusters)
{
    auto* stream = static_cast<StreamHandle*>(handle);
    if (!stream || !buffer)
        return FALSE;
    // Calls count from 1, so a failAt of 0 never matches. With 3, two reads succeed and the third
    // fails without moving the position, so a fourth would continue where the third should have
    // read.
    if (++stream->chunk == stream->failAt)
    {
        Log(L"ReadClusters failed at chunk " + std::to_wstring(stream->chunk));
        return FALSE;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    // Widened before multiplying, so the product can't overflow 32 bits. The buffer must have room
    // for this many bytes.
    const uint64_t length = static_cast<uint64_t>(clusters) * stream->clusterSize;
    for (uint64_t i = 0; i < length; ++i)
    {
        const uint64_t offset = stream->position + i;
        // The last cluster is padded with zeros: a stream of 5000 bytes read as two clusters of
        // 4096 ends with 3192 zero bytes.
        bytes[i] = offset < stream->stream->size ? stream->stream->ByteAt(offset) : 0;
    }
    stream->position += length;
    return TRUE;
}

void UNDELETE_API CloseStream(void* handle)
{
    auto* stream = static_cast<StreamHandle*>(handle);
    Log(L"CloseStream " + std::to_wstring(stream ? stream->chunk : 0) + L" chunks");
    delete stream;
}

void* UNDELETE_API OpenRawEncrypted(void* handle, UndeleteStreamInfo* first, void*, uint32_t, int, int)
{
    auto* object = static_cast<VolumeObject*>(handle);
    const auto source = object ? object->streamSources.find(first) : decltype(object->streamSources.end()){};
    if (!object || source == object->streamSources.end())
        return nullptr;
    Log(L"OpenRawEncrypted");
    return new RawContext{source->second, 0};
}

// The stand-in's raw format is the main stream's bytes as they are.
DWORD UNDELETE_API ReadRawEncrypted(BYTE* buffer, void* handle, ULONG* length)
{
    auto* raw = static_cast<RawContext*>(handle);
    if (!raw || !length)
        return ERROR_INVALID_PARAMETER;
    // The position never passes the size, because each count is limited to what is left, so this
    // can't wrap. The length is the buffer's room on entry and the bytes written on return: 5000
    // bytes through a 4096 buffer give 4096, 904 and then 0, which marks the end.
    const uint64_t left = raw->stream->size - raw->position;
    const ULONG count = static_cast<ULONG>(std::min<uint64_t>(*length, left));
    for (ULONG i = 0; i < count; ++i)
        buffer[i] = raw->stream->ByteAt(raw->position + i);
    raw->position += count;
    *length = count;
    return ERROR_SUCCESS;
}

void UNDELETE_API CloseRawEncrypted(void* handle)
{
    Log(L"CloseRawEncrypted");
    delete static_cast<RawContext*>(handle);
}

// Filled by position, so the order must match the members of UndeleteEngineTable.
UndeleteEngineTable g_table = {
    GetVolumes,
    FreeVolumes,
    CreateInstance,
    OpenVolume,
    GetClusterSize,
    CloseVolume,
    ReleaseInstance,
    NotCalled,
    NotCalled,
    GetVolumeObject,
    Scan,
    ReleaseVolumeObject,
    OpenStream,
    ReadClusters,
    CloseStream,
    OpenRawEncrypted,
    ReadRawEncrypted,
    CloseRawEncrypted,
};
} // namespace

extern "C" UndeleteEngineTable* UNDELETE_API UndeleteDLLEntryW()
{
    Log(L"UndeleteDLLEntryW");
    // Instance numbers start at 1 again each time the host fetches the table, which keeps the
    // logged numbers repeatable.
    g_nextInstance = 1;
    // The presence of the marker file alone decides: with the fixture "scan",
    // undelete-scan.nulltable makes the export return null.
    return StandInFileExists((L"undelete-" + FixtureName() + L".nulltable").c_str()) ? nullptr : &g_table;
}
