#pragma once
// What a module or vidararid task writes into the report of a resolve, kept by
// the outside report logger (LoggerBinding.h). Every operation does nothing
// while no report is open, and the logger calls do nothing while no logger is
// bound.
//
//   BeginReport(title, identifier);
//   ReportLocalizedText(L"IDS_REPORT_WORKCATEGORY", {categoryText, count});
//   ReportStatistics(L"IDS_REPORT_RESULT", statistics, {count});
//   EndReport(aborted, flag);
#include "framework/module/ReportStatistics.h"

#include "foundation/text/KvString.h"
#include "foundation/text/TextFormat.h"

#include <initializer_list>

namespace ModuleExtensions
{
class CReporter
{
  public:
    virtual ~CReporter() = default;

    // Opens a report and keeps its id; -1 without a logger.
    int BeginReport(const KvString& title, const KvString& identifier);
    // Closes the kept report; the id is not reset.
    void EndReport(int aborted, int flag);
    [[nodiscard]] int GetReportId() const { return m_reportId; }

    void ReportText(const KvString& text);
    // The Texts.ini text of key (this module's section first), formatted with
    // the arguments when it holds a "%".
    void ReportLocalizedText(const wchar_t* key, std::initializer_list<TextArgument> arguments = {});
    // A statistics line: the key's text formatted with the arguments, and the record's text form.
    void ReportStatistics(const wchar_t* key, const ::ReportStatistics& statistics,
                          std::initializer_list<TextArgument> arguments = {});

  private:
    int m_reportId = -1;
};
} // namespace ModuleExtensions
