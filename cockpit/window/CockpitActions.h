#pragma once
// What the cockpit's own buttons do: run the main program through its starter
// with a scan switch, or open a page of the news service in the default browser, each with
// its usage events. The shell and the trackers are seams, so the rules run in
// tests without starting anything.
//
// The cockpit's own messages carry OnOwnAnswer as their answer callback and
// themselves as its context: 2259 runs the first button's command line, 2260
// opens its address; every other id, -1 included, does nothing.
#include "cockpit/window/CockpitQueue.h"

#include <functional>
#include <string>

namespace cockpit
{
struct CockpitActionSeams
{
    // Opens file (a program with parameters in folder, or an address); true when the shell took it.
    std::function<bool(const std::wstring& file, const std::wstring& parameters, const std::wstring& folder)> open;
    // A usage event through the tracker, and one through the KPI tracker.
    std::function<void(const std::wstring& category, const std::wstring& action, const std::wstring& label)> track;
    std::function<void(const std::wstring& category, const std::wstring& action, const std::wstring& label)> trackKpi;
};

// The shell's "open" and the bound trackers.
[[nodiscard]] CockpitActionSeams SystemActionSeams();

class CockpitActions
{
  public:
    // starterPath: the starter's full path, empty when none may run.
    CockpitActions(std::wstring starterPath, CockpitActionSeams seams);

    // The events of a news item being shown: through both trackers, when it has an nid.
    void TrackNewsShown(const std::wstring& id, const std::wstring& nid) const;
    void RunButtonProgram(const CockpitOwnedMessage& message) const;
    void OpenButtonUrl(const CockpitOwnedMessage& message) const;
    // An address in the default browser, only an https page of the news service's host, its
    // blanks and quotes encoded; a refusal is logged. True when the shell took it.
    bool OpenAddress(const std::wstring& address) const;

    // The answer callback of the cockpit's own messages; answerContext is the message.
    static void __stdcall OnOwnAnswer(int kind, int buttonId, const CockpitCheckBox* checkBoxes, int count,
                                      void* answerContext);

  private:
    // The address as it may reach the shell; empty when it may not.
    [[nodiscard]] static std::wstring OpenableAddress(const std::wstring& address);
    static void RefuseAddress(const std::wstring& address);
    bool OpenChecked(const std::wstring& openable) const;

    std::wstring m_starterPath;
    CockpitActionSeams m_seams;
};
} // namespace cockpit
