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
//   GetReportFilePath();                     // the ended report's file
//
// Texts with arguments are formats checked against the arguments (TextFormat.h):
// a text that does not fit them is reported as it stands.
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
    void ReportText(const KvString& format, std::initializer_list<TextArgument> arguments);
    // The Texts.ini text of key (this module's section first), formatted with
    // the arguments when it holds a "%".
    void ReportLocalizedText(const wchar_t* key, std::initializer_list<TextArgument> arguments = {});
    // A statistics line: the key's text formatted with the arguments, and the record's text form.
    void ReportStatistics(const wchar_t* key, const ::ReportStatistics& statistics,
                          std::initializer_list<TextArgument> arguments = {});
    // A statistics line of a text of the caller's, formatted with the arguments when given.
    void ReportTextStatistics(const KvString& text, const ::ReportStatistics& statistics,
                              std::initializer_list<TextArgument> arguments = {});
    // The newer generation's name.
    void ReportStatisticsText(const KvString& text, const ::ReportStatistics& statistics,
                              std::initializer_list<TextArgument> arguments = {})
    {
        ReportTextStatistics(text, statistics, arguments);
    }

    // The file the logger keeps the report in; empty while no report is open,
    // without a logger, or before the logger has written it.
    [[nodiscard]] KvString GetReportFilePath() const;

  private:
    int m_reportId = -1;
};
} // namespace ModuleExtensions
