#include "foundation/identity/LoggerBinding.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/system/TrustedLibrary.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <windows.h>

#include <string>

namespace
{
// Per program or DLL; binds and unbinds happen at start-up and shutdown.
// The library is freed by the last unbind, after its instances are destroyed,
// never by a static owner: that would free it while the process detaches.
HMODULE g_library = nullptr;
IRuVizuvaLogger* g_logger = nullptr;
int g_uses = 0;
std::wstring g_folder; // empty: the host program's folder

HMODULE LoadLoggerLibrary()
{
    const std::wstring path =
        (g_folder.empty() ? std::wstring(GetHostProgramFolder().GetString()) : g_folder) + RuVizuva::kLibraryName;
    // Without the file reports are simply not recorded; only a file that is there can be refused.
    return FileExists(CString(path.c_str())) ? LoadTrustedLibrary(KvOSAL::KvPath(path.c_str())) : nullptr;
}

// A library without both ends of the instance's life is freed at once: an
// instance it made could never be given back.
HMODULE LoadCheckedLoggerLibrary()
{
    UniqueLibrary library(LoadLoggerLibrary());
    if (!library)
        return nullptr;
    for (const char* required : {RuVizuva::kGetInstanceName, RuVizuva::kDestroyInstanceName})
    {
        if (GetProcAddress(library.Get(), required) == nullptr)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"ERROR: report logger %ls refused: no export %hs",
                               RuVizuva::kLibraryName, required);
            return nullptr;
        }
    }
    return library.Release();
}

template <typename Proc> Proc LoggerEntry(const char* name)
{
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(g_library, name)));
}
} // namespace

bool BindLogger()
{
    if (g_uses == 0 && g_logger == nullptr)
    {
        if (g_library == nullptr)
            g_library = LoadCheckedLoggerLibrary();
        if (g_library == nullptr)
        {
            ++g_uses;
            return false;
        }
        if (const auto getInstance = LoggerEntry<RuVizuva::GetInstance>(RuVizuva::kGetInstanceName))
            g_logger = getInstance();
    }
    ++g_uses;
    return g_library != nullptr && g_logger != nullptr;
}

bool UnbindLogger()
{
    if (--g_uses >= 1)
        return false;
    g_uses = 0;
    if (g_library != nullptr)
    {
        if (g_logger != nullptr)
        {
            if (const auto destroy = LoggerEntry<RuVizuva::DestroyInstance>(RuVizuva::kDestroyInstanceName))
                destroy();
        }
        FreeLibrary(g_library);
    }
    g_library = nullptr;
    g_logger = nullptr;
    return true;
}

bool IsLoggerBound()
{
    return g_logger != nullptr;
}

void SetLoggerLibraryFolder(const KvString& folder)
{
    g_folder = folder.GetString();
}

int LoggerOpenReport(const KvString& title, const KvString& identifier)
{
    return g_logger ? g_logger->OpenReport(title.GetString(), identifier.GetString()) : -1;
}

void LoggerAddReportText(int reportId, const KvString& text)
{
    if (g_logger)
        g_logger->AddReportText(reportId, text.GetString());
}

void LoggerAddReportStatistics(int reportId, const KvString& text, const KvString& statistics)
{
    if (g_logger)
        g_logger->AddReportStatistics(reportId, text.GetString(), statistics.GetString());
}

void LoggerAddChildReport(int reportId, const KvString& moduleName)
{
    if (g_logger)
        g_logger->AddChildReport(reportId, moduleName.GetString());
}

void LoggerEndReport(int reportId, int aborted, int flag)
{
    if (g_logger)
        g_logger->EndReport(reportId, aborted, flag);
}

const RuVizuvaEntry* LoggerGetEntry(int reportId)
{
    return g_logger ? g_logger->GetEntry(reportId) : nullptr;
}

void LoggerSetHost(IRuVizuvaHost* host)
{
    if (g_logger)
        g_logger->SetHost(host);
}
