/*
 * Decides from plain values, without asking the system: which stage follows, what the welcome
 * says, how much was freed and which processes belong to a batch. All but the tracker is
 * stateless. In each pass the tracker is first seeded, then asked which start times it needs, then
 * given the snapshot; IsTracked confirms an id again just before its process is ended.
 */
#include "modules/appremover/engine/UninstallerRules.h"

#include <cwctype>

namespace appremover
{
// The stage returned is the one to pass in next time. Each skip moves to a later stage, so the
// recursion ends. From kWelcome with quiet 0 and manual 2 it passes kStartBatch and kAfterBatch
// and returns kManual with OfferManual.
StageStep AdvanceStage(int stage, const StageCounts& counts)
{
    switch (stage)
    {
    case Stage::kWelcome:
        if (counts.quiet == 0)
            return AdvanceStage(Stage::kStartBatch, counts);
        return {Stage::kStartBatch, StageAction::Welcome};
    case Stage::kStartBatch:
        if (counts.quiet == 0)
            return AdvanceStage(Stage::kAfterBatch, counts);
        return {Stage::kAfterBatch, StageAction::StartBatch};
    case Stage::kAfterBatch:
    case Stage::kManual:
        // kManual leads back to itself, so the caller must pass fresh counts each time; the offers
        // end once manual reaches 0.
        if (counts.manual > 0)
            return {Stage::kManual, StageAction::OfferManual};
        return AdvanceStage(Stage::kLeftovers, counts);
    case Stage::kLeftovers:
        if (!counts.leftovers)
            return AdvanceStage(Stage::kFinished, counts);
        return {Stage::kFinished, StageAction::ShowLeftovers};
    default:
        return {Stage::kFinished, StageAction::Finish};
    }
}

std::wstring FormatOne(const std::wstring& pattern, const std::wstring& value)
{
    // Stepping by two skips the character after a percent sign, so "%%" is passed as a pair:
    // "100%% of %d" has its %d replaced, while "%%d" stays as it is.
    for (size_t at = pattern.find(L'%'); at != std::wstring::npos; at = pattern.find(L'%', at + 2))
    {
        if (at + 1 >= pattern.size())
            break;
        const wchar_t kind = pattern[at + 1];
        // The value is inserted without being searched, so a program name containing "%s" appears
        // literally.
        if (kind == L's' || kind == L'd')
            return pattern.substr(0, at) + value + pattern.substr(at + 2);
    }
    return pattern;
}

std::wstring BuildWelcomeText(const WelcomeFacts& facts, const std::function<std::wstring(const wchar_t* key)>& text)
{
    std::wstring result;
    if (facts.queued < 2)
        result += FormatOne(text(L"IDS_UNINSTALLER_WELCOME_1_ONE"), facts.firstName) + L"\n";
    else
        result += FormatOne(text(L"IDS_UNINSTALLER_WELCOME_1_MORE"), std::to_wstring(facts.queued)) + L"\n";
    // With 3 queued, 1 manual and 2 quiet, the text is 1_MORE with 3, 2_ONE, 3_MORE with 2, an
    // empty line and part 4. Without manual programs, 2_NONE stands in for parts 2 and 3.
    if (facts.manual > 0)
    {
        if (facts.manual < 2)
            result += text(L"IDS_UNINSTALLER_WELCOME_2_ONE") + L"\n";
        else
            result += FormatOne(text(L"IDS_UNINSTALLER_WELCOME_2_MORE"), std::to_wstring(facts.manual)) + L"\n";
        if (facts.quiet < 2)
            result += FormatOne(text(L"IDS_UNINSTALLER_WELCOME_3_ONE"), facts.nextQuietName) + L"\n";
        else
            result += FormatOne(text(L"IDS_UNINSTALLER_WELCOME_3_MORE"), std::to_wstring(facts.quiet)) + L"\n";
    }
    else
    {
        result += text(L"IDS_UNINSTALLER_WELCOME_2_NONE") + L"\n";
    }
    return result + L"\n" + text(L"IDS_UNINSTALLER_WELCOME_4");
}

// With a baseline of 100, sums of 130, 120 and 150 give 30, 30 and 50. The first comparison also
// protects the unsigned subtraction, which would wrap to a huge number below the baseline.
uint64_t FreedAfter(uint64_t baseline, uint64_t freed, uint64_t freeNow)
{
    // Space taken elsewhere meanwhile (a download) must neither shrink the gain shown nor make it negative.
    return freeNow > baseline && freeNow - baseline > freed ? freeNow - baseline : freed;
}

bool IsBrowserName(const std::wstring& exeName)
{
    // Compares the whole name, ignoring case: "Chrome.EXE" matches, a name with a path in front
    // does not.
    for (const wchar_t* browser : kBrowserNames)
        if (_wcsicmp(browser, exeName.c_str()) == 0)
            return true;
    return false;
}

bool BatchProcessTracker::IsTracked(DWORD id, uint64_t created) const
{
    const auto found = m_tracked.find(id);
    return found != m_tracked.end() && found->second == created;
}

void BatchProcessTracker::Seed(DWORD id, uint64_t created)
{
    // An unknown time is not stored, as no later check could tell the process from another with
    // the same id.
    if (created != 0)
        m_tracked[id] = created;
}

bool BatchProcessTracker::NeedsStartTime(const ProcessFact& process) const
{
    // The last case is for a tracked id: without its present start time, Observe could not notice
    // that the id has been reused.
    return process.parent == m_ownId || m_tracked.count(process.parent) != 0 || m_tracked.count(process.id) != 0;
}

std::vector<DWORD> BatchProcessTracker::Observe(const std::vector<ProcessFact>& snapshot)
{
    // An id now held by a younger process: the tracked one ended and its children are not this one's.
    for (const ProcessFact& process : snapshot)
        if (const auto found = m_tracked.find(process.id);
            found != m_tracked.end() && process.created != 0 && process.created != found->second)
            m_tracked.erase(found);
    // A child may be listed before its parent: repeat until nothing joins.
    for (bool joined = true; joined;)
    {
        joined = false;
        for (const ProcessFact& process : snapshot)
        {
            // An unread time of 0 lies before the batch start, so such an entry is passed over
            // here.
            if (process.created < m_batchStart || process.id == m_ownId || m_tracked.count(process.id) != 0)
                continue;
            // A parent id may have been reused after the real parent ended. If tracked parent 40
            // started at 500, a process created at 450 that names 40 as its parent cannot be its
            // child and stays out.
            bool joins = false;
            // Only uninstallers are started by this process during a batch; a browser it
            // started itself (a help page) is the user's.
            if (process.parent == m_ownId)
                joins = !IsBrowserName(process.name);
            else if (const auto parent = m_tracked.find(process.parent); parent != m_tracked.end())
                joins = process.created >= parent->second;
            if (joins)
            {
                m_tracked[process.id] = process.created;
                joined = true;
            }
        }
    }
    // Collected after the joining has settled, and from this snapshot alone, so tracked processes
    // that have ended are not reported.
    std::vector<DWORD> browsers;
    for (const ProcessFact& process : snapshot)
        if (IsBrowserName(process.name) && IsTracked(process.id, process.created))
            browsers.push_back(process.id);
    return browsers;
}
} // namespace appremover
