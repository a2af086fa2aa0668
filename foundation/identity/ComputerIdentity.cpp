/*
 * Finds or makes the machine identifier and derives product identities from it. ResolveComputerId
 * tries its places in turn; a failed read comes back as empty text, which is what moves the search
 * on. GetComputerId keeps the result for the life of the process, and GetClientIdent hashes it
 * together with a product name, one caller at a time, keeping only the result for the empty name.
 */
#include "foundation/identity/ComputerIdentity.h"
#include "foundation/files/IniFileWrite.h"
#include "platform/DataFolderDoor.h"

#include "foundation/identity/Md5.h"
#include "foundation/paths/HostFiles.h"
#include "foundation/registry/RegistryValues.h"
#include "foundation/system/FileVersionInfo.h"
#include "platform/Handles.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <intrin.h>
#include <iphlpapi.h>
#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <vector>

namespace
{
constexpr wchar_t kIdentityClsid[] = L"{9F24FAD3-A1D0-4cb9-A4D4-1904EBE96E66}";
constexpr wchar_t kIdValue[] = L"ID";
constexpr wchar_t kFileSection[] = L"ID";
constexpr wchar_t kFileKey[] = L"CID";
constexpr wchar_t kFileFolder[] = L"corvanti";
constexpr wchar_t kFileName[] = L"ComputerID.dat";
constexpr wchar_t kNoAdapter[] = L"SOMEWHERE";
constexpr wchar_t kNoProcessor[] = L"SOMEBODY";
constexpr DWORD kFirstFileBuffer = 255;
constexpr DWORD kLongestFileValue = 1u << 16;
constexpr int kMinimumAddressSum = 32;
constexpr DWORD kBusyPollMs = 10;

// The view picks the registry view on 64-bit Windows: the classes root is read with
// KEY_WOW64_32KEY whatever the bitness of the process, the user key with 0, the default view of
// the process.
CString ReadRegistryId(HKEY root, const CString& keyPath, REGSAM view)
{
    HKEY raw = nullptr;
    if (RegOpenKeyExW(root, keyPath.GetString(), 0, KEY_READ | view, &raw) != ERROR_SUCCESS)
        return CString();
    const UniqueKey key(raw);
    return RegReadStringValue(key.Get(), kIdValue);
}

CString ReadFileId(const CString& file)
{
    if (file.IsEmpty())
        return CString();
    std::vector<wchar_t> buffer(kFirstFileBuffer);
    for (;;)
    {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length =
            GetPrivateProfileStringW(kFileSection, kFileKey, L"", buffer.data(), size, file.GetString());
        // A return of size - 1 means the value may have been cut, so the buffer doubles and the
        // read is repeated: 254 characters in a buffer of 255 lead to one of 510. Doubling passes
        // 65280 and ends at 130560, the first size not below the limit of 65536, where the text is
        // taken as it is.
        if (length != size - 1 || size >= kLongestFileValue)
            return CString(buffer.data());
        buffer.assign(static_cast<size_t>(size) * 2, L'\0');
    }
}

bool WriteRegistryId(HKEY root, const CString& keyPath, const CString& id)
{
    return RegWriteStringValue(root, keyPath, kIdValue, id, false) >= 0;
}

bool WriteFileId(const CString& file, const CString& id)
{
    if (file.IsEmpty())
        return false;
    const std::wstring path = file.GetString();
    const size_t slash = path.find_last_of(L'\\');
    // The folder below the common data folder, made and held through the door.
    HeldChain folder;
    if (slash == std::wstring::npos || !folder.Hold(path.substr(0, slash), HeldChain::kMakeBase))
        return false;
    // The chain in folder lives until the function returns, so the folder is still held while Save
    // writes the file.
    IniFileWrite ini(path);
    ini.Set(kFileSection, kFileKey, id.GetString());
    return ini.Save();
}

CString CurrentTimeText()
{
    wchar_t text[64];
    // Seconds since 1970 and milliseconds since system start, for example 1700000000_123456; the
    // second part helps tell apart two texts made within the same second.
    swprintf(text, 64, L"%lld_%lu", static_cast<long long>(_time64(nullptr)),
             static_cast<unsigned long>(GetTickCount()));
    return CString(text);
}

CString FileNameOf(const CString& path)
{
    const wchar_t* text = path.GetString();
    const wchar_t* slash = wcsrchr(text, L'\\');
    return CString(slash ? slash + 1 : text);
}
} // namespace

ComputerIdPlaces DefaultComputerIdPlaces()
{
    ComputerIdPlaces places;
    places.classesRoot = HKEY_CLASSES_ROOT;
    places.classesKey = L"CLSID\\";
    places.classesKey += kIdentityClsid;
    const CString common = GetSpecialFolder(CSIDL_COMMON_APPDATA);
    // Without a common folder the file place stays empty, and ReadFileId and WriteFileId both pass
    // over an empty name. The folder name is appended with no separator, so the text from
    // GetSpecialFolder has to end in a backslash already.
    if (!common.IsEmpty())
    {
        places.file = common;
        places.file += kFileFolder;
        places.file += L"\\";
        places.file += kFileName;
    }
    places.userRoot = HKEY_CURRENT_USER;
    places.userKey = L"SOFTWARE\\Classes\\CLSID\\";
    places.userKey += kIdentityClsid;
    return places;
}

CString SelectAdapterAddressText(const std::vector<AdapterCandidate>& adapters)
{
    for (const AdapterCandidate& adapter : adapters)
    {
        // 02:00:00:00:00:01 sums to 3 and is skipped; 00:1A:2B:00:00:01 sums to 26 + 43 + 1 = 70
        // and qualifies. A sum of exactly 32 is still skipped.
        int sum = 0;
        for (BYTE byte : adapter.address)
            sum += byte;
        // All-zero and other placeholder addresses of virtual adapters say nothing about the machine.
        if (adapter.type != MIB_IF_TYPE_ETHERNET || adapter.gateway.IsEmpty() || sum <= kMinimumAddressSum)
            continue;
        wchar_t text[32];
        swprintf(text, 32, L"%02X:%02X:%02X:%02X:%02X:%02X", adapter.address[0], adapter.address[1], adapter.address[2],
                 adapter.address[3], adapter.address[4], adapter.address[5]);
        return CString(text);
    }
    return CString(kNoAdapter);
}

std::vector<AdapterCandidate> ReadAdapterCandidates()
{
    std::vector<AdapterCandidate> adapters;
    ULONG size = 0;
    // The first call has no buffer and only asks for the size, so ERROR_BUFFER_OVERFLOW is the
    // expected answer here. Any other answer gives an empty list, which SelectAdapterAddressText
    // turns into its fallback text.
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0)
        return adapters;
    std::vector<BYTE> buffer(size);
    auto* first = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    if (GetAdaptersInfo(first, &size) != ERROR_SUCCESS)
        return adapters;
    // The Next pointers lead through the same buffer, so it must outlive this loop; the candidates
    // hold their own copies.
    for (const IP_ADAPTER_INFO* info = first; info; info = info->Next)
    {
        AdapterCandidate adapter;
        adapter.type = info->Type;
        // One element longer than the source and zeroed, so the text stays terminated even when
        // the source fills its whole array.
        wchar_t gateway[sizeof info->GatewayList.IpAddress.String + 1] = {};
        for (size_t i = 0; i < sizeof info->GatewayList.IpAddress.String && info->GatewayList.IpAddress.String[i]; ++i)
            gateway[i] = static_cast<unsigned char>(info->GatewayList.IpAddress.String[i]);
        adapter.gateway = gateway;
        // A shorter hardware address leaves the remaining bytes zero; a longer one is cut to six.
        for (UINT i = 0; i < 6 && i < info->AddressLength; ++i)
            adapter.address[i] = info->Address[i];
        adapters.push_back(adapter);
    }
    return adapters;
}

CString GetProcessorSignatureText()
{
    int registers[4] = {};
    __cpuid(registers, 1);
    wchar_t text[32];
    // __cpuid fills the array in the order EAX, EBX, ECX, EDX, so index 3 is EDX and index 0 is
    // EAX.
    swprintf(text, 32, L"%08X%08X", static_cast<unsigned>(registers[3]), static_cast<unsigned>(registers[0]));
    return *text ? CString(text) : CString(kNoProcessor);
}

// The time is part of the seed, so the same hardware does not give the same result again; the
// identifier lasts only because ResolveComputerId stores it.
CString MakeComputerId(const CString& adapterText, const CString& processorText, const CString& timeText)
{
    CString seed = adapterText;
    seed += processorText;
    seed += timeText;
    return GetTextMD5(seed);
}

CString ResolveComputerId(const ComputerIdPlaces& places, ComputerIdSource* source)
{
    ComputerIdSource found = ComputerIdSource::ClassesRoot;
    CString id = ReadRegistryId(places.classesRoot, places.classesKey, KEY_WOW64_32KEY);
    if (id.IsEmpty())
    {
        found = ComputerIdSource::File;
        id = ReadFileId(places.file);
    }
    if (id.IsEmpty())
    {
        found = ComputerIdSource::CurrentUser;
        id = ReadRegistryId(places.userRoot, places.userKey, 0);
    }

    if (!id.IsEmpty())
    {
        // Copied up so that later runs find it in the first place; a failure changes nothing.
        if (found != ComputerIdSource::ClassesRoot)
            (void)WriteRegistryId(places.classesRoot, places.classesKey, id);
    }
    else
    {
        found = ComputerIdSource::New;
        id = MakeComputerId(SelectAdapterAddressText(ReadAdapterCandidates()), GetProcessorSignatureText(),
                            CurrentTimeText());
        // The chain stops at the first write that succeeds, so a later place is written only when
        // the earlier ones refused. When all three refuse, the new identifier is still returned,
        // but the next process will find nothing and make another.
        if (!WriteRegistryId(places.classesRoot, places.classesKey, id) && !WriteFileId(places.file, id) &&
            !WriteRegistryId(places.userRoot, places.userKey, id))
            CrashHandlerTraceW(TraceLevel::kError, L"ComputerID: the new identifier could not be stored");
    }
    if (source)
        *source = found;
    return id;
}

CString GetComputerId()
{
    // Initialisation of a local static runs once even when several threads arrive together; the
    // others wait for it. Later changes to the stored places are not seen by this process.
    static const std::wstring kept = ResolveComputerId(DefaultComputerIdPlaces()).GetString();
    return CString(kept.c_str());
}

CString GetClientIdent(const CString& productName)
{
    static std::wstring keptDefault;
    static std::atomic<bool> defaultReady{false};
    static std::atomic<bool> busy{false};

    // The acquire here pairs with the release store of the flag below, so a reader that sees true
    // also sees the finished text and need not wait.
    if (productName.IsEmpty() && defaultReady.load(std::memory_order_acquire))
        return CString(keptDefault.c_str());

    // Only the caller that changes the flag from false to true goes on; the others sleep and try
    // again. Any new return added below must clear the flag first, or later callers would wait
    // here for good.
    while (busy.exchange(true, std::memory_order_acquire))
        Sleep(kBusyPollMs);

    CString name = productName;
    if (name.IsEmpty())
        name = GetFileProductName(GetHostProgramPath().GetString());
    if (name.IsEmpty())
        name = FileNameOf(GetHostProgramPath());
    CString seed = GetComputerId();
    seed += name;
    const CString ident = GetTextMD5(seed);
    // Written once, before the flag that lets readers past the busy flag.
    if (productName.IsEmpty() && !defaultReady.load(std::memory_order_relaxed))
    {
        keptDefault = ident.GetString();
        defaultReady.store(true, std::memory_order_release);
    }

    busy.store(false, std::memory_order_release);
    return ident;
}
