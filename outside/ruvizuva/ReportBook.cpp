/*
 * Collects reports under integer ids and mirrors each accepted change to a transcript, then writes
 * a report to a text file of its own when it is ended. A report is opened first, then filled with
 * lines, statistics and children, and ended once; calls with an unknown id do nothing. The public
 * methods take the one lock and the private helpers rely on it being held, since the mutex is not
 * recursive. Hosts read a report through its entry, whose raw pointers lead into the report's own
 * strings and child list.
 */
#include "outside/ruvizuva/ReportBook.h"

#include "platform/DataFolderDoor.h"

#include "outside/common/UserContentFiles.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <windows.h>

#include <cwchar>

namespace
{
constexpr wchar_t kFolderName[] = L"RuVizuva";
constexpr wchar_t kReportFolderName[] = L"reports";
constexpr wchar_t kTranscriptName[] = L"reports.log";
// Names tried for one report before it goes without a file.
constexpr int kNameAttempts = 100;

// Quoted with the quote and backslash escaped, so a line stays one line.
std::wstring Quoted(const std::wstring& text)
{
    // Carriage return and line feed are each replaced, so a CRLF in the text comes out as \n\n,
    // and a"b becomes "a\"b".
    std::wstring out = L"\"";
    for (wchar_t c : text)
    {
        if (c == L'"' || c == L'\\')
            out += L'\\';
        if (c == L'\r' || c == L'\n')
            out += L"\\n";
        else
            out += c;
    }
    return out + L"\"";
}
} // namespace

// The entry borrows its pointers, and assigning a string or growing the child list can move the
// storage behind them, hence the call after such a change. With no children both child pointers
// are equal, so a host's loop ends at once. The id, aborted, flag and skip fields are set by the
// callers and left alone here.
void ReportBook::Report::Refresh()
{
    entry.size = sizeof(RuVizuvaEntry);
    entry.version = RuVizuva::kEntryVersion;
    entry.title = title.c_str();
    entry.identifier = identifier.c_str();
    entry.statistics = statistics.c_str();
    entry.reportFilePath = filePath.c_str();
    entry.childBegin = children.data();
    entry.childEnd = children.data() + children.size();
}

ReportBook::ReportBook()
    : m_folder(UserContentSubfolder(kFolderName)), m_reportFolder(UserContentSubfolder(kReportFolderName))
{
}

int ReportBook::Open(const std::wstring& title, const std::wstring& identifier)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Ids start at 1 and are shared with the placeholders made in AddChild. None is used twice,
    // and a higher id means a later report.
    const int id = m_nextId++;
    auto report = std::make_unique<Report>();
    report->title = title;
    report->identifier = identifier;
    report->entry.id = id;
    report->Refresh();
    // The map holds pointers, so a report and its entry keep their address while others are added.
    m_reports[id] = std::move(report);
    Record(L"open " + std::to_wstring(id) + L" " + Quoted(title) + L" " + Quoted(identifier));
    return id;
}

void ReportBook::AddText(int id, const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Report* report = Get(id);
    if (report == nullptr)
        return;
    report->lines.push_back(text);
    Record(L"text " + std::to_wstring(id) + L" " + Quoted(text));
}

void ReportBook::AddStatistics(int id, const std::wstring& text, const std::wstring& statistics)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Report* report = Get(id);
    if (report == nullptr)
        return;
    // The text joins the ordinary lines, while the statistics string replaces the previous one:
    // the entry shows only the latest, the transcript has them all.
    report->lines.push_back(text);
    report->statistics = statistics;
    report->Refresh();
    Record(L"statistics " + std::to_wstring(id) + L" " + Quoted(text) + L" " + Quoted(statistics));
}

void ReportBook::AddChild(int id, const std::wstring& moduleName)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Report* report = Get(id);
    if (report == nullptr)
        return;
    // The summary's own id is excluded, or a summary sharing the module's identifier would list
    // itself.
    int child = FindLatestOf(moduleName, id);
    if (child < 0)
    {
        // The module wrote no report of its own: an empty placeholder keeps the
        // summary's list complete, and hosts skip it.
        child = m_nextId++;
        // Marked as ended, so End refuses it and no file is written for it. It carries the module
        // name as identifier, so a later AddChild for the same module finds it again instead of
        // making another.
        auto placeholder = std::make_unique<Report>();
        placeholder->title = moduleName;
        placeholder->identifier = moduleName;
        placeholder->ended = true;
        placeholder->entry.id = child;
        placeholder->entry.skip = 1;
        placeholder->Refresh();
        m_reports[child] = std::move(placeholder);
    }
    report->children.push_back(child);
    report->Refresh();
    Record(L"child " + std::to_wstring(id) + L" " + std::to_wstring(child) + L" " + Quoted(moduleName));
}

const RuVizuvaEntry* ReportBook::End(int id, int aborted, int flag)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Report* report = Get(id);
    if (report == nullptr || report->ended)
        return nullptr;
    report->ended = true;
    report->entry.aborted = aborted;
    report->entry.flag = flag;
    // The file comes before Refresh because writing it sets filePath, which the entry must then
    // point to.
    WriteReportFile(id, *report);
    report->Refresh();
    Record(L"end " + std::to_wstring(id) + L" " + std::to_wstring(aborted) + L" " + std::to_wstring(flag));
    return &report->entry;
}

// Also answers for a report still open; its file path is then an empty string.
const RuVizuvaEntry* ReportBook::Find(int id)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Report* report = Get(id);
    return report ? &report->entry : nullptr;
}

ReportBook::Report* ReportBook::Get(int id)
{
    const auto found = m_reports.find(id);
    return found == m_reports.end() ? nullptr : found->second.get();
}

int ReportBook::FindLatestOf(const std::wstring& identifier, int exceptId) const
{
    // Walks the ids from the highest down, so the first match is the latest. With reports 1 and 2
    // both named "Solver", "solver" gives 2, as case is ignored. The result -1 can't clash with an
    // id.
    for (auto it = m_reports.rbegin(); it != m_reports.rend(); ++it)
    {
        if (it->first != exceptId && _wcsicmp(it->second->identifier.c_str(), identifier.c_str()) == 0)
            return it->first;
    }
    return -1;
}

void ReportBook::Record(const std::wstring& line)
{
    // No folder of its own (one behind a link): no transcript.
    if (m_folder.empty())
        return;
    AppendToFile(m_folder + L"\\" + kTranscriptName, ToUtf8(line) + "\r\n");
}

void ReportBook::WriteReportFile(int id, Report& report)
{
    // Ids start again with every logger, so the name carries the time and the
    // process as well: a new report never replaces one of an earlier run.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t stamp[64] = {};
    // Process 4321 ending report 7 gives a name of the form report-date-time-4321-7. The longest
    // stamp has 27 characters, well within the buffer.
    swprintf(stamp, 64, L"%04u%02u%02u-%02u%02u%02u-%lu-", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
             now.wSecond, GetCurrentProcessId());
    std::wstring text = report.title + L"\r\n";
    for (const std::wstring& line : report.lines)
        text += L"  " + line + L"\r\n";
    // Children appear by title only; their lines stay in their own files.
    for (int child : report.children)
    {
        const Report* childReport = Get(child);
        text += L"  > " + (childReport ? childReport->title : std::wstring()) + L"\r\n";
    }
    report.filePath = WriteNewFile(L"report-" + std::wstring(stamp) + std::to_wstring(id), ToUtf8(text));
}

std::wstring ReportBook::WriteNewFile(const std::wstring& stem, const std::string& bytes)
{
    // The folder is the user's: a link in its place would carry the report elsewhere.
    const DWORD folder = GetFileAttributesW(m_reportFolder.c_str());
    if (folder == INVALID_FILE_ATTRIBUTES || (folder & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (folder & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"RuVizuva ### No report file written, %s is not a plain folder",
                           m_reportFolder.c_str());
        return std::wstring();
    }
    // Only a new file is written: a file that already has the name (a logger
    // made again within the same second) keeps its bytes and the report takes
    // the next free name.
    DWORD error = ERROR_SUCCESS;
    HeldChain chain;
    if (!chain.Hold(m_reportFolder, HeldChain::kOpen))
        return std::wstring();
    for (int attempt = 1; attempt <= kNameAttempts; ++attempt)
    {
        // The first try has no suffix, the second ends in -2, the last in -100.
        const std::wstring name = stem + (attempt == 1 ? std::wstring() : L"-" + std::to_wstring(attempt)) + L".txt";
        const std::wstring path = m_reportFolder + L"\\" + name;
        const UniqueFileHandle file = chain.Open(name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
        if (!file)
        {
            // Only a taken name is worth another number. Other errors end the loop, and the code
            // is kept for the trace line below.
            error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            break;
        }
        DWORD written = 0;
        // An incomplete write is traced, but the file exists by now, so its path is still
        // returned.
        if (!WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written != bytes.size())
            CrashHandlerTraceW(TraceLevel::kError, L"RuVizuva ### The report file %s was not written whole",
                               path.c_str());
        return path;
    }
    CrashHandlerTraceW(TraceLevel::kError, L"RuVizuva ### No new report file could be made for %s in %s (%lu)",
                       stem.c_str(), m_reportFolder.c_str(), error);
    return std::wstring();
}
