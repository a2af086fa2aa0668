#pragma once
// The report logger library RuVizuva.dll, loaded at run time by name. Modules
// write what a resolve did into reports; the logger keeps them, writes each
// finished report to a file in the folder reports of the user content folder
// (the folder the main program's rows and about dialog open) and hands it to
// its host (the main program's report window).
//
//   IRuVizuvaLogger* logger = GetLoggerInstance();      // counts one use
//   int id = logger->OpenReport(L"Title", L"Identifier");
//   logger->AddReportText(id, L"a line");
//   logger->AddReportStatistics(id, L"12 problems solved", L"0#0#0#0#12#0#0#0");
//   logger->AddChildReport(summaryId, L"Identifier");  // a summary lists a module's own report
//   logger->EndReport(id, aborted, flag);              // written, then handed to the host
//   DestroyLoggerInstance();                           // drops the use; the last one frees the logger
//
// The tables are in the order callers use their slots: never reorder them.
// Texts are copied during each call; no C++ object crosses the boundary.

#include <cstddef>

// One report as the logger hands it out. The pointers stay valid until the
// logger is destroyed. The record grows at its end: it starts with its size
// and version, and a host reads a field by name only when the size covers it
// (RuVizuvaHas), so a host built against a newer header still works with an
// older logger. Hosts never read the record at fixed offsets.
struct RuVizuvaEntry
{
    unsigned int size; // bytes of the record as the logger filled it
    unsigned int version;
    int id;
    int aborted;        // first value of EndReport
    int flag;           // second value of EndReport
    unsigned char skip; // set: hosts ignore the entry (a placeholder child)
    const wchar_t* title;
    const wchar_t* identifier;
    const wchar_t* statistics;     // statistics text of the last statistics line, else empty
    const wchar_t* reportFilePath; // the report's file, once it has ended
    const int* childBegin;         // ids of the child reports (summary reports)
    const int* childEnd;
};

namespace RuVizuva
{
constexpr unsigned int kEntryVersion = 1;
}

// True when the record is there and its size reaches past the member:
//   if (RuVizuvaHas(entry, &RuVizuvaEntry::reportFilePath) && entry->reportFilePath) ...
template <typename Member> bool RuVizuvaHas(const RuVizuvaEntry* entry, Member RuVizuvaEntry::*member)
{
    if (entry == nullptr)
        return false;
    const RuVizuvaEntry* base = entry;
    const char* field = reinterpret_cast<const char*>(&(base->*member));
    const std::size_t end = static_cast<std::size_t>(field - reinterpret_cast<const char*>(base)) + sizeof(Member);
    return entry->size >= end;
}

class IRuVizuvaHost
{
  public:
    // Called once per ended report, on the thread that ended it. The record is
    // valid for the call; keep copies, not the pointer.
    virtual void OnLoggerEntry(const RuVizuvaEntry* entry) = 0;
};

class IRuVizuvaLogger
{
  public:
    // A new report's id (0 or more).
    virtual int OpenReport(const wchar_t* title, const wchar_t* identifier) = 0;
    virtual void AddReportText(int id, const wchar_t* text) = 0;
    virtual void AddReportStatistics(int id, const wchar_t* text, const wchar_t* statistics) = 0;
    // Lists under the report the latest other report of the named module.
    virtual void AddChildReport(int id, const wchar_t* moduleName) = 0;
    virtual void EndReport(int id, int aborted, int flag) = 0;
    // Null for an unknown id.
    virtual const RuVizuvaEntry* GetEntry(int id) = 0;
    // Null stops the hand-over. Returns only after every call into the old host
    // that another thread had started has returned, so the host may go away
    // right after; a host that unregisters from inside its own call is not waited for.
    virtual void SetHost(IRuVizuvaHost* host) = 0;
};

extern "C"
{
    IRuVizuvaLogger* __stdcall GetLoggerInstance();
    void __stdcall DestroyLoggerInstance();
}

namespace RuVizuva
{
constexpr const wchar_t* kLibraryName = L"RuVizuva.dll";
constexpr const char* kGetInstanceName = "GetLoggerInstance";
constexpr const char* kDestroyInstanceName = "DestroyLoggerInstance";
using GetInstance = IRuVizuvaLogger*(__stdcall*)();
using DestroyInstance = void(__stdcall*)();
} // namespace RuVizuva
