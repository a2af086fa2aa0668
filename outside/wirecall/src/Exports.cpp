// The library's four entry points. Objects are made and ended here only, so
// each side of the boundary frees what it allocated.
#include "outside/crashhandler/include/ExportGuard.h"
#include "outside/wirecall/src/WirecallClient.h"
#include "outside/wirecall/src/WirecallServer.h"

extern "C" IWirecallClient* __stdcall CreateClientInstance()
{
    return GuardedExport<IWirecallClient*>(__func__, nullptr, [] { return new WirecallClient; });
}

extern "C" IWirecallServer* __stdcall CreateServerInstance()
{
    return GuardedExport<IWirecallServer*>(__func__, nullptr, [] { return new WirecallServer; });
}

extern "C" void __stdcall DestroyClientInstance(IWirecallClient* client)
{
    GuardedExportVoid(__func__, client, [](IWirecallClient* c) { delete static_cast<WirecallClient*>(c); });
}

extern "C" void __stdcall DestroyServerInstance(IWirecallServer* server)
{
    GuardedExportVoid(__func__, server, [](IWirecallServer* s) { delete static_cast<WirecallServer*>(s); });
}

extern "C" uint32_t __stdcall GetRequestSenderImage(wchar_t* buffer, uint32_t chars)
{
    return GuardedExport<uint32_t>(__func__, 0u, [&] { return WirecallServer::CopySenderImage(buffer, chars); });
}
