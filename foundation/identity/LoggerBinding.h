#pragma once
// The binding of the outside report logger RuVizuva.dll. Each program and
// DLL holds its own binding; uses are counted, and every BindLogger (also a
// failed one) is paired with one UnbindLogger. While no logger is bound every
// call below does nothing (LoggerOpenReport answers -1): reports are then
// simply not recorded.
//
//   BindLogger();                                  // usually through InitSharedLibrary
//   const int id = LoggerOpenReport(title, identifier);
//   LoggerAddReportText(id, L"a line");
//   LoggerEndReport(id, aborted, 0);
//   UnbindLogger();
//
// The library is loaded by its full path from the host program's folder and
// only with the maker's signature, never through the system's library search.
#include "foundation/text/KvString.h"

#include "outside/ruvizuva/include/RuVizuva.h"

// True when the library and its instance are bound; counts one use in every case.
bool BindLogger();
// Drops one use; the last one releases the instance and frees the library (then true).
bool UnbindLogger();
[[nodiscard]] bool IsLoggerBound();
// The folder (ending in a backslash) the next bind loads the library from in
// place of the host program's folder; empty gives that folder back. Tests name
// a fixture folder here.
void SetLoggerLibraryFolder(const KvString& folder);

// The new report's id, -1 without a logger.
int LoggerOpenReport(const KvString& title, const KvString& identifier);
void LoggerAddReportText(int reportId, const KvString& text);
void LoggerAddReportStatistics(int reportId, const KvString& text, const KvString& statistics);
// Lists the named module's own report under the report.
void LoggerAddChildReport(int reportId, const KvString& moduleName);
void LoggerEndReport(int reportId, int aborted, int flag);
// Null without a logger or for an unknown id.
const RuVizuvaEntry* LoggerGetEntry(int reportId);
void LoggerSetHost(IRuVizuvaHost* host);
