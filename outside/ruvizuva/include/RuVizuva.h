#pragma once
// The report logger library RuVizuva.dll, loaded at run time by name. Modules
// write what a resolve did into reports; the logger keeps them, writes each
// finished report to a file and hands it to its host (the main program's
// report window).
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

// One report as the logger hands it out. The pointers stay valid until the
// logger is destroyed.
struct RuVizuvaEntry
{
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

class IRuVizuvaHost
{
  public:
    // Called once per ended report, on the thread that ended it.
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
    // Null stops the hand-over.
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
