// The logger instance and the library's two entry points. One instance per
// process, counted: every GetLoggerInstance is paired with one
// DestroyLoggerInstance, and the last one frees the reports.
#include "outside/crashhandler/include/ExportGuard.h"
#include "outside/ruvizuva/ReportBook.h"
#include "outside/ruvizuva/include/RuVizuva.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace
{
std::wstring Text(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}

class CRuVizuvaLogger final : public IRuVizuvaLogger
{
  public:
    int OpenReport(const wchar_t* title, const wchar_t* identifier) override
    {
        return m_book.Open(Text(title), Text(identifier));
    }

    void AddReportText(int id, const wchar_t* text) override { m_book.AddText(id, Text(text)); }

    void AddReportStatistics(int id, const wchar_t* text, const wchar_t* statistics) override
    {
        m_book.AddStatistics(id, Text(text), Text(statistics));
    }

    void AddChildReport(int id, const wchar_t* moduleName) override { m_book.AddChild(id, Text(moduleName)); }

    void EndReport(int id, int aborted, int flag) override
    {
        const RuVizuvaEntry* entry = m_book.End(id, aborted, flag);
        if (entry == nullptr)
            return;
        IRuVizuvaHost* host = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_hostLock);
            host = m_host;
            if (host == nullptr)
                return;
            m_callers.push_back(GetCurrentThreadId());
        }
        // Outside both locks: the host may ask for the child entries or unregister.
        host->OnLoggerEntry(entry);
        {
            std::lock_guard<std::mutex> lock(m_hostLock);
            m_callers.erase(std::find(m_callers.begin(), m_callers.end(), GetCurrentThreadId()));
        }
        m_callEnded.notify_all();
    }

    const RuVizuvaEntry* GetEntry(int id) override { return m_book.Find(id); }

    void SetHost(IRuVizuvaHost* host) override
    {
        std::unique_lock<std::mutex> lock(m_hostLock);
        m_host = host;
        // A host that unregisters from inside its own call would wait for itself.
        const DWORD self = GetCurrentThreadId();
        m_callEnded.wait(lock, [&] {
            return std::all_of(m_callers.begin(), m_callers.end(), [self](DWORD caller) { return caller == self; });
        });
    }

  private:
    ReportBook m_book;
    std::mutex m_hostLock;
    std::condition_variable m_callEnded;
    IRuVizuvaHost* m_host = nullptr;
    // The threads inside a call to a host, once per running call.
    std::vector<DWORD> m_callers;
};

std::mutex g_instanceLock;
CRuVizuvaLogger* g_instance = nullptr;
int g_uses = 0;
} // namespace

extern "C"
{

    IRuVizuvaLogger* __stdcall GetLoggerInstance()
    {
        return GuardedExport<IRuVizuvaLogger*>(__func__, nullptr, []() -> IRuVizuvaLogger* {
            std::lock_guard<std::mutex> lock(g_instanceLock);
            if (g_instance == nullptr)
                g_instance = new CRuVizuvaLogger;
            ++g_uses;
            return g_instance;
        });
    }

    void __stdcall DestroyLoggerInstance()
    {
        GuardedExportVoid(__func__, [] {
            std::lock_guard<std::mutex> lock(g_instanceLock);
            if (g_instance == nullptr || --g_uses > 0)
                return;
            delete g_instance;
            g_instance = nullptr;
            g_uses = 0;
        });
    }

} // extern "C"
