#include "framework/tray/IpcLoader.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "foundation/system/TrustedLibrary.h"

namespace
{
template <typename Entry> Entry Bind(HMODULE library, const char* name)
{
    return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}
} // namespace

IpcLoader::IpcLoader(const KvOSAL::KvPath& libraryPath)
{
    m_library.Reset(LoadTrustedLibrary(libraryPath));
    if (!m_library)
    {
        CrashHandlerTraceW(TraceLevel::Error, L"IPCLoader: Could not load IPC-library at %ls!",
                           libraryPath.GetPath());
        return;
    }
    m_createClient = Bind<WirecallEntry::CreateClient>(m_library.Get(), "CreateClientInstance");
    m_createServer = Bind<WirecallEntry::CreateServer>(m_library.Get(), "CreateServerInstance");
    m_destroyClient = Bind<WirecallEntry::DestroyClient>(m_library.Get(), "DestroyClientInstance");
    m_destroyServer = Bind<WirecallEntry::DestroyServer>(m_library.Get(), "DestroyServerInstance");
    if (!m_createClient || !m_createServer || !m_destroyClient || !m_destroyServer)
    {
        CrashHandlerTraceW(TraceLevel::Error, L"IPCLoader: Error in DLL-interface!");
        // Half a binding is no binding: no call may reach a library that lacks its partner.
        m_createClient = nullptr;
        m_createServer = nullptr;
        m_destroyClient = nullptr;
        m_destroyServer = nullptr;
    }
}

IpcLoader::~IpcLoader()
{
    DestroyClient();
    if (m_server != nullptr && m_destroyServer != nullptr)
        m_destroyServer(m_server);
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
