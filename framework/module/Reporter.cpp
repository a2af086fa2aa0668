/*
 * Passes report lines to the bound logger under the id that BeginReport keeps. Localized lines
 * first look up their text by key, then format it, and statistics lines add the record's text form
 * as a second string. A negative id turns each later call into a no-op, so callers need not test
 * whether a report was opened.
 */
#include "framework/module/Reporter.h"

#include "foundation/identity/LoggerBinding.h"
#include "foundation/paths/LocalizedTexts.h"

namespace
{
KvString LocalizedLine(const wchar_t* key, std::initializer_list<TextArgument> arguments)
{
    // A missing text falls back to the key with its arguments, and a text without "%" is returned
    // unformatted even when arguments were given.
    const KvString text = LoadLocalizedString(key, true).GetString();
    // Without its text a line still says what happened, never an empty line in the user's report.
    if (text.IsEmpty())
        return KeyWithArguments(key, arguments).c_str();
    if (arguments.size() == 0 || text.Find(L"%") < 0)
        return text;
    return FormatLocalizedText(text, arguments);
}
} // namespace

namespace ModuleExtensions
{
int CReporter::BeginReport(const KvString& title, const KvString& identifier)
{
    m_reportId = LoggerOpenReport(title, identifier);
    return m_reportId;
}

// The id survives the end because GetReportFilePath still looks up the ended report by it.
void CReporter::EndReport(int aborted, int flag)
{
    if (m_reportId >= 0)
        LoggerEndReport(m_reportId, aborted, flag);
}

void CReporter::ReportText(const KvString& text)
{
    if (m_reportId >= 0)
        LoggerAddReportText(m_reportId, text);
}

void CReporter::ReportText(const KvString& format, std::initializer_list<TextArgument> arguments)
{
    // Without arguments the format goes out as it stands, so a text such as "50% done" is not
    // parsed as a format.
    if (m_reportId >= 0)
        LoggerAddReportText(m_reportId, arguments.size() == 0 ? format : FormatLocalizedText(format, arguments));
}

void CReporter::ReportLocalizedText(const wchar_t* key, std::initializer_list<TextArgument> arguments)
{
    if (m_reportId >= 0)
        LoggerAddReportText(m_reportId, LocalizedLine(key, arguments));
}

void CReporter::ReportStatistics(const wchar_t* key, const ::ReportStatistics& statistics,
                                 std::initializer_list<TextArgument> arguments)
{
    if (m_reportId >= 0)
        LoggerAddReportStatistics(m_reportId, LocalizedLine(key, arguments), FormatReportStatistics(statistics));
}
void CReporter::ReportTextStatistics(const KvString& text, const ::ReportStatistics& statistics,
                                     std::initializer_list<TextArgument> arguments)
{
    if (m_reportId >= 0)
        LoggerAddReportStatistics(m_reportId, arguments.size() == 0 ? text : FormatLocalizedText(text, arguments),
                                  FormatReportStatistics(statistics));
}

KvString CReporter::GetReportFilePath() const
{
    if (m_reportId < 0)
        return KvString();
    const RuVizuvaEntry* entry = LoggerGetEntry(m_reportId);
    // The field is read only after RuVizuvaHas accepts the entry for it; a null path becomes an
    // empty string.
    return RuVizuvaHas(entry, &RuVizuvaEntry::reportFilePath) && entry->reportFilePath != nullptr
               ? KvString(entry->reportFilePath)
               : KvString();
}
} // namespace ModuleExtensions
