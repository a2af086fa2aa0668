// The library's four entry points. Objects are made and ended here only, so
// each side of the boundary frees what it allocated.
#include "outside/crashhandler/include/CrashHandler.h"
#include "outside/wirecall/src/WirecallClient.h"
#include "outside/wirecall/src/WirecallServer.h"

#include <new>

extern "C" IWirecallClient* __stdcall CreateClientInstance()
{
    return new (std::nothrow) WirecallClient;
}

extern "C" IWirecallServer* __stdcall CreateServerInstance()
{
    return new (std::nothrow) WirecallServer;
}

extern "C" void __stdcall DestroyClientInstance(IWirecallClient* client)
{
    delete static_cast<WirecallClient*>(client);
}

extern "C" void __stdcall DestroyServerInstance(IWirecallServer* server)
{
    try
    {
        delete static_cast<WirecallServer*>(server);
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::Error, L"ERROR Wirecall: ending the server failed");
    }
}
