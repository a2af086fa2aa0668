#include "modules/netboost/engine/PreviousValueStore.h"
#include "platform/DataFolderDoor.h"

#include "modules/netboost/engine/SettingFiles.h"

#include "foundation/identity/Md5.h"
#include "foundation/paths/FileReplace.h"
#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/KvPath.h"
#include "foundation/text/TextConversion.h"
#include "foundation/xml/SimpleXMLElement.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "platform/NamedMutexLock.h"

#include <windows.h>

#include <cwctype>
#include <new>

namespace netboost
{
namespace
{
constexpr DWORD kMutexWaitMs = 10000;
constexpr wchar_t kAsideSuffix[] = L".unreadable";

// One name per store file: the main program and the tray wait on each other,
// sandboxes and other users do not.
std::wstring StoreMutexName(const KvString& path)
{
    std::wstring upper = path.GetString();
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    return std::wstring(L"Local\\AltivoNetboostPreviousValues_") + GetTextMD5(CString(upper.c_str())).GetString();
}

bool FileHasBytes(const KvString& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return GetFileAttributesExW(path.GetString(), GetFileExInfoStandard, &data) &&
           (data.nFileSizeHigh != 0 || data.nFileSizeLow != 0);
}
} // namespace

KvString PreviousValueStore::DefaultPath()
{
    const KvString folder = DefaultFolder();
    return folder.IsEmpty() ? KvString() : folder + kPreviousValuesFile;
}

KvString PreviousValueStore::DefaultFolder()
{
    KvString folder = ReadInstallCfgString(L"install", L"UserContentPath");
    if (folder.IsEmpty())
        return {};
    if (KvOSAL::KvPath::HasNoDriveText(folder))
        folder = KvString(GetHostProgramFolder().GetString()) + folder;
    KvOSAL::AddTrailingBackslash(folder);
    return folder + kPreviousValuesFolder;
}

PreviousValueStore::PreviousValueStore(const KvString& path) : m_path(path) {}

PreviousValueStore::~PreviousValueStore() = default;

void PreviousValueStore::EnsureFile() const
{
    if (m_path.IsEmpty() || GetFileAttributesW(m_path.GetString()) != INVALID_FILE_ATTRIBUTES)
        return;
    const KvString folder = KvOSAL::KvPath(m_path).GetFolder();
    if (GetFileAttributesW(folder.GetString()) == INVALID_FILE_ATTRIBUTES)
    {
        CrashHandlerTraceW(14, L"InternetTuning # CInternetOptimizer::CInternetOptimizer ## Content-Folder not found, "
                               L"creating it.");
        (void)MakeOneFolder(folder.GetString());
    }
    if (GetFileAttributesW(folder.GetString()) == INVALID_FILE_ATTRIBUTES)
        return;
    CrashHandlerTraceW(14,
                       L"InternetTuning # CInternetOptimizer::CInternetOptimizer ## OldUserData-File not found, "
                       L"creating it: %ls",
                       m_path.GetString());
    // CREATE_NEW: another process may have made it in the meantime.
    const UniqueFileHandle file = OpenDataFile(m_path.GetString(), GENERIC_WRITE, 0, CREATE_NEW, HeldChain::kOpen);
}

std::unique_ptr<SimpleXMLElement> PreviousValueStore::Load() const
{
    if (m_path.IsEmpty() || !FileHasBytes(m_path))
        return nullptr;
    auto root = std::make_unique<SimpleXMLElement>();
    // Text the reader cannot take comes back as the root's value, with no entry.
    if (!root->LoadFromFile(CString(m_path.GetString())) || (root->GetChildCount() == 0 && !root->GetValue().IsEmpty()))
    {
        CrashHandlerTraceW(
            TraceLevel::kError,
            L"InternetTuning # CInternetOptimizer::CInternetOptimizer ##ERROR## FAILED TO BUILD XML: %ls",
            m_path.GetString());
        return nullptr;
    }
    return root;
}

bool PreviousValueStore::Record(const CInternetSetting& setting)
{
    std::vector<Entry> entries;
    entries.emplace_back(setting.GetId(), setting.MakeStoreEntry());
    return Update(std::move(entries));
}

bool PreviousValueStore::ReplaceBeside(const wchar_t* suffix, const std::string& bytes) const
{
    // The folder is shared by every process of the machine: a file is written
    // through a temporary file of a fresh name, never through a link planted
    // there, and must end where the folder finally is.
    const std::wstring path = FullLongPath(m_path.GetString()) + suffix;
    const size_t slash = path.find_last_of(L'\\');
    const std::wstring finalFolder = slash == std::wstring::npos ? std::wstring() : FinalPath(path.substr(0, slash));
    return !finalFolder.empty() && ReplaceFileAt(path, finalFolder + path.substr(slash), bytes);
}

bool PreviousValueStore::Update(std::vector<Entry> entries)
{
    if (m_path.IsEmpty())
        return false;
    EnsureFile();
    const CNamedMutexLock mutex(StoreMutexName(m_path), kMutexWaitMs);
    if (!mutex.Owned())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"InternetTuning # PreviousValueStore ##ERROR## %ls is busy",
                           m_path.GetString());
        return false;
    }
    std::unique_ptr<SimpleXMLElement> onDisk = Load();
    if (!onDisk && FileHasBytes(m_path))
    {
        // Unreadable: kept aside rather than overwritten, so nothing in it is lost for good.
        // Only the store's own bytes, read as a setting file is (never through a link).
        std::string bytes;
        if (!ReadSettingFileBytes(KvOSAL::KvPath(m_path).GetFolder(), m_path, bytes) ||
            !ReplaceBeside(kAsideSuffix, bytes))
            CrashHandlerTraceW(TraceLevel::kError, L"InternetTuning # PreviousValueStore ##ERROR## %ls not kept aside",
                               m_path.GetString());
    }

    SimpleXMLElement root;
    std::vector<bool> placed(entries.size(), false);
    const auto write = [&](size_t index) {
        if (!placed[index] && entries[index].second)
            root.AddChild(entries[index].second.get(), false);
        placed[index] = true;
    };
    const size_t count = onDisk ? onDisk->GetChildCount() : 0;
    for (size_t i = 0; i < count; ++i)
    {
        SimpleXMLElement* child = onDisk->GetChild(i);
        const CString name = child->GetName();
        bool ours = false;
        for (size_t e = 0; e < entries.size(); ++e)
            if (name == CString(entries[e].first.GetString()))
            {
                // The first entry of an id takes the new value at its place; repeats go.
                write(e);
                ours = true;
            }
        if (!ours)
            root.AddChild(child, false);
    }
    for (size_t e = 0; e < entries.size(); ++e)
        write(e);
    bool written = false;
    try
    {
        written = ReplaceBeside(L"", TextToUtf8(root.ToXML(CString(), false)));
    }
    catch (const std::bad_alloc&)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"InternetTuning # PreviousValueStore ##ERROR## out of memory");
    }
    if (!written)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"InternetTuning # PreviousValueStore ##ERROR## %ls not written",
                           m_path.GetString());
        return false;
    }
    return true;
}
} // namespace netboost
