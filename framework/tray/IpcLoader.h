#pragma once
// The IPC library (modules\common\Wirecall32.dll) bound through the trusted
// loader. One binding per module object: made by its first remote request,
// freed with the object (which ends the client and server first).
#include "foundation/paths/KvPath.h"
#include "outside/wirecall/include/Wirecall.h"
#include "platform/Handles.h"

#include <windows.h>

#include <string>

class IpcLoader
{
  public:
    // Loads and binds; failures are in the trace log and leave every call failing.
    // A library that lacks any of the four entry points is freed at once.
    explicit IpcLoader(const KvOSAL::KvPath& libraryPath);
    virtual ~IpcLoader();
    IpcLoader(const IpcLoader&) = delete;
    IpcLoader& operator=(const IpcLoader&) = delete;

    // The client, made on the first call; null when the library is unusable.
    IWirecallClient* CreateClient();
    // Ends the kept client; the next CreateClient makes a new one.
    void DestroyClient();
    [[nodiscard]] bool IsBound() const { return m_destroyServer != nullptr; }
    [[nodiscard]] bool IsLoaded() const { return static_cast<bool>(m_library); }

    // The tray's server: made on the first call, kept until DestroyServer or the
    // loader ends; null when the library is unusable.
    IWirecallServer* CreateServer();
    void DestroyServer();
    // Inside the server's handler, on its thread: the image of the process that
    // sent the request; empty when unknown (no request, or a library without the export).
    [[nodiscard]] std::wstring RequestSenderImage() const;

  private:
    WirecallEntry::CreateClient m_createClient = nullptr;
    WirecallEntry::CreateServer m_createServer = nullptr;
    WirecallEntry::DestroyClient m_destroyClient = nullptr;
    WirecallEntry::DestroyServer m_destroyServer = nullptr;
    // Optional: without it no sender is known, and a server grants only what any peer may ask.
    WirecallEntry::GetSenderImage m_getSenderImage = nullptr;
    // Freed after the destructor has ended the client and server it made.
    UniqueLibrary m_library;
    IWirecallClient* m_client = nullptr;
    IWirecallServer* m_server = nullptr;
};
