/*
 * Binds the entry points of the IPC library and hands out one client and one server made through
 * them. The constructor loads the library and checks the required exports before it stores a
 * pointer, so the members describe either a usable library or none. The create methods keep what
 * they made and return it again until the matching destroy method clears it. Those objects run
 * code of the library, so they must end before it is freed.
 */
#include "framework/tray/IpcLoader.h"

#include "foundation/system/TrustedLibrary.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

namespace
{
// Nothing checks Entry against the export, so each name must be paired with its own function type.
// A missing export gives null.
template <typename Entry> Entry Bind(HMODULE library, const char* name)
{
    return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}
} // namespace

IpcLoader::IpcLoader(const KvOSAL::KvPath& libraryPath)
{
    UniqueLibrary library(LoadTrustedLibrary(libraryPath));
    if (!library)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"IPCLoader: Could not load IPC-library at %ls!", libraryPath.GetPath());
        return;
    }
    // Half a binding is no binding: no call may reach a library that lacks its partner.
    for (const char* required : {WirecallEntry::kCreateClientName, WirecallEntry::kCreateServerName,
                                 WirecallEntry::kDestroyClientName, WirecallEntry::kDestroyServerName})
    {
        if (GetProcAddress(library.Get(), required) == nullptr)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"IPCLoader: Error in DLL-interface: %ls has no export %hs",
                               libraryPath.GetPath(), required);
            return;
        }
    }
    m_createClient = Bind<WirecallEntry::CreateClient>(library.Get(), WirecallEntry::kCreateClientName);
    m_createServer = Bind<WirecallEntry::CreateServer>(library.Get(), WirecallEntry::kCreateServerName);
    m_destroyClient = Bind<WirecallEntry::DestroyClient>(library.Get(), WirecallEntry::kDestroyClientName);
    m_destroyServer = Bind<WirecallEntry::DestroyServer>(library.Get(), WirecallEntry::kDestroyServerName);
    m_getSenderImage = Bind<WirecallEntry::GetSenderImage>(library.Get(), WirecallEntry::kGetSenderImageName);
    // Moved in last: on the early returns above, the local handle frees the library and the
    // members stay null.
    m_library = std::move(library);
}

std::wstring IpcLoader::RequestSenderImage() const
{
    if (m_getSenderImage == nullptr)
        return {};
    std::wstring image(MAX_PATH, L'\0');
    for (;;)
    {
        // The returned count includes the terminating null. If 300 is needed and the buffer holds
        // 260, it grows to 300 and the call is repeated; once it fits, 299 characters are kept.
        const uint32_t needed = m_getSenderImage(image.data(), static_cast<uint32_t>(image.size()));
        if (needed == 0)
            return {};
        if (needed <= image.size())
        {
            image.resize(needed - 1);
            return image;
        }
        image.assign(needed, L'\0');
    }
}

IpcLoader::~IpcLoader()
{
    // The body runs before m_library is destroyed, so both destroy functions are still mapped
    // here.
    DestroyClient();
    DestroyServer();
}

IWirecallServer* IpcLoader::CreateServer()
{
    // A null from the library is not remembered as a failure; the next call tries again.
    if (m_server == nullptr && m_library && m_createServer != nullptr)
        m_server = m_createServer();
    return m_server;
}

void IpcLoader::DestroyServer()
{
    if (m_server != nullptr && m_library && m_destroyServer != nullptr)
        m_destroyServer(m_server);
    m_server = nullptr;
}

IWirecallClient* IpcLoader::CreateClient()
{
    if (m_client == nullptr && m_createClient != nullptr)
        m_client = m_createClient();
    return m_client;
}

void IpcLoader::DestroyClient()
{
    if (m_client != nullptr && m_destroyClient != nullptr)
        m_destroyClient(m_client);
    m_client = nullptr;
}
