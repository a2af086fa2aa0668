#pragma once
// The logger's reports: kept in memory for the life of the logger, each call
// also written as one line to the transcript reports.log in the folder RuVizuva
// of the user content folder, and every ended report to a file of its own in
// the folder reports beside it.
#include "outside/ruvizuva/include/RuVizuva.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ReportBook
{
  public:
    ReportBook();

    int Open(const std::wstring& title, const std::wstring& identifier);
    void AddText(int id, const std::wstring& text);
    void AddStatistics(int id, const std::wstring& text, const std::wstring& statistics);
    void AddChild(int id, const std::wstring& moduleName);
    // The ended report's entry for the host, null for an unknown or already ended report.
    const RuVizuvaEntry* End(int id, int aborted, int flag);
    const RuVizuvaEntry* Find(int id);

  private:
    struct Report
    {
        std::wstring title;
        std::wstring identifier;
        std::wstring statistics;
        std::wstring filePath;
        std::vector<std::wstring> lines;
        std::vector<int> children;
        bool ended = false;
        RuVizuvaEntry entry = {};

        // Points the entry at the current texts; called after every change.
        void Refresh();
    };

    Report* Get(int id);
    int FindLatestOf(const std::wstring& identifier, int exceptId) const;
    void Record(const std::wstring& line);
    void WriteReportFile(int id, Report& report);
    // Writes the bytes to a file of the reports folder that did not exist
    // before; its path, or empty (and a trace line) when none was made.
    std::wstring WriteNewFile(const std::wstring& stem, const std::string& bytes);

    std::mutex m_lock;
    std::map<int, std::unique_ptr<Report>> m_reports;
    int m_nextId = 1;
    std::wstring m_folder;
    std::wstring m_reportFolder;
};
