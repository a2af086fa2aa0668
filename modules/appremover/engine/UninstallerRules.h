#pragma once
// The uninstaller's rules, free of windows and threads: the dialog's stages,
// its welcome text, the freed space, and which browsers a batch may close.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace appremover
{
// The dialog's stages, in the order a run passes them.
namespace Stage
{
constexpr int kWelcome = 0;
constexpr int kStartBatch = 1;
constexpr int kAfterBatch = 2;
constexpr int kManual = 3;
constexpr int kLeftovers = 4;
constexpr int kFinished = 5;
} // namespace Stage

// What the dialog shows or starts once a stage is reached.
enum class StageAction
{
    Welcome,       // the welcome text; the user presses Start
    StartBatch,    // the quiet uninstallers run
    OfferManual,   // the next interactive uninstaller waits for its button
    ShowLeftovers, // the folders the removed programs left
    Finish,        // the closing text
};

struct StageCounts
{
    int quiet = 0;
    int manual = 0;
    bool leftovers = false;
};

struct StageStep
{
    int stage = Stage::kWelcome;
    StageAction action = StageAction::Finish;
};

// One advance from stage, passing at once through stages without work.
[[nodiscard]] StageStep AdvanceStage(int stage, const StageCounts& counts);

struct WelcomeFacts
{
    int queued = 0;
    int manual = 0;
    int quiet = 0;
    std::wstring firstName;
    std::wstring nextQuietName;
};

// The first "%s" or "%d" of pattern replaced by value; the rest stays as it is.
[[nodiscard]] std::wstring FormatOne(const std::wstring& pattern, const std::wstring& value);

// The welcome text from the texts of its keys (text(key) gives a Texts.ini text):
// the parts one a line, then an empty line and the last part.
[[nodiscard]] std::wstring BuildWelcomeText(const WelcomeFacts& facts,
                                            const std::function<std::wstring(const wchar_t* key)>& text);

// The freed bytes after a new sum of free space: they only grow.
[[nodiscard]] uint64_t FreedAfter(uint64_t baseline, uint64_t freed, uint64_t freeNow);

// The browsers the batch's closer may end.
constexpr const wchar_t* kBrowserNames[] = {L"firefox.exe", L"MicrosoftEdge.exe", L"iexplore.exe",
                                            L"chrome.exe",  L"opera.exe",         L"safari.exe"};
[[nodiscard]] bool IsBrowserName(const std::wstring& exeName);

struct ProcessFact
{
    DWORD id = 0;
    DWORD parent = 0;
    uint64_t created = 0; // FILETIME ticks; 0 when unknown
    std::wstring name;
};

// The processes a batch started, followed from one snapshot to the next: a
// process started after the batch began by this process (an uninstaller), or
// by one of those after it started itself, and so on down. A process joins
// only while its parent is known to the tracker, so the user's own programs
// (and a reused process id, older than its supposed parent) never do.
class BatchProcessTracker
{
  public:
    BatchProcessTracker(DWORD ownId, uint64_t batchStart) : m_ownId(ownId), m_batchStart(batchStart) {}
    // A process the batch started, as its starter reports it (it may end before any snapshot).
    void Seed(DWORD id, uint64_t created);
    // Takes in a snapshot; the ids of the snapshot's browsers that the batch started.
    std::vector<DWORD> Observe(const std::vector<ProcessFact>& snapshot);
    // Whether a process of that id and start time is one the batch started.
    [[nodiscard]] bool IsTracked(DWORD id, uint64_t created) const;
    // Whether a snapshot entry needs its start time read: it may join, or holds a tracked id.
    [[nodiscard]] bool NeedsStartTime(const ProcessFact& process) const;

  private:
    DWORD m_ownId;
    uint64_t m_batchStart;
    std::map<DWORD, uint64_t> m_tracked; // id to start time; kept after the process ended
};
} // namespace appremover
