#include "cockpit/window/CockpitActions.h"

#include "cockpit/rules/LinkRules.h"
#include "cockpit/rules/MessageRules.h"
#include "foundation/identity/TrackerBinding.h"
#include "foundation/net/AddressLength.h"
#include "framework/services/NewsfeedStore.h"
#include "framework/tray/ButtonCommand.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <shellapi.h>

#include <utility>

namespace cockpit
{
CockpitActionSeams SystemActionSeams()
{
    CockpitActionSeams seams;
    seams.open = [](const std::wstring& file, const std::wstring& parameters, const std::wstring& folder) {
        // The file (an address, or the starter) goes to the shell as the file itself, never
        // inside a command line of ours.
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"open";
        info.lpFile = file.c_str();
        info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
        info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
        info.nShow = SW_SHOWNORMAL;
        return ShellExecuteExW(&info) != FALSE;
    };
    seams.track = [](const std::wstring& category, const std::wstring& action, const std::wstring& label) {
        (void)TrackEvent(category.c_str(), action.c_str(), label.c_str(), L"", L"", false);
    };
    seams.trackKpi = [](const std::wstring& category, const std::wstring& action, const std::wstring& label) {
        (void)TrackKpiEvent(category.c_str(), action.c_str(), label.c_str(), L"", L"", false);
    };
    return seams;
}

CockpitActions::CockpitActions(std::wstring starterPath, CockpitActionSeams seams)
    : m_starterPath(std::move(starterPath)), m_seams(std::move(seams))
{
}

void CockpitActions::TrackNewsShown(const std::wstring& id, const std::wstring& nid) const
{
    if (nid.empty())
        return;
    m_seams.track(L"NEWSFEED", id + L"_SHOW", nid);
    m_seams.trackKpi(L"NEWSFEED", id + L"_SHOW", nid);
}

void CockpitActions::RunButtonProgram(const CockpitOwnedMessage& message) const
{
    if (message.buttons.empty())
        return;
    m_seams.track(L"TRAY", L"BTN_OPEN_MAINPROGRAMM", L"");
    if (!message.id.empty())
    {
        m_seams.track(L"NEWSFEED", message.id + L"_OPENED_PROGRAM", message.label);
        m_seams.trackKpi(L"NEWSFEED", message.id + L"_OPENED_PROGRAM", message.label);
    }
    // The tray runs elevated: a command from a message or the news feed only
    // ever reaches the main program's starter, and only as one of its switches.
    const std::wstring& command = message.buttons.front().commandLine;
    if (!IsAllowedButtonCommand(command))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CP ### refused to run the command %ls", command.c_str());
        return;
    }
    if (m_starterPath.empty() || GetFileAttributesW(m_starterPath.c_str()) == INVALID_FILE_ATTRIBUTES)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CP ### no starter to run %ls", command.c_str());
        return;
    }
    const std::wstring folder = m_starterPath.substr(0, m_starterPath.find_last_of(L'\\') + 1);
    if (m_seams.open(m_starterPath, command, folder))
        CrashHandlerTraceW(TraceLevel::kVerbose, L"CP ### OPENED %ls %ls", m_starterPath.c_str(), command.c_str());
    else
        CrashHandlerTraceW(TraceLevel::kError, L"Error opening %ls %ls", m_starterPath.c_str(), command.c_str());
}

void CockpitActions::OpenButtonUrl(const CockpitOwnedMessage& message) const
{
    if (message.buttons.empty())
        return;
    const std::wstring& address = message.buttons.front().commandLine;
    // A refused address counts as no click; one the shell failed to open still does.
    const std::wstring openable = OpenableAddress(address);
    if (openable.empty())
    {
        RefuseAddress(address);
        return;
    }
    (void)OpenChecked(openable);
    if (message.id.empty())
    {
        m_seams.track(L"TRAY", L"BTN_OPEN_URL", address);
        return;
    }
    m_seams.track(L"TRAY", L"BTN_OPEN_MESSAGEID", message.id);
    m_seams.track(L"TRAY", L"BTN_OPEN_URL", address);
    m_seams.track(L"NEWSFEED", message.id + L"_URL_OPENED_TRAY", message.label);
    m_seams.trackKpi(L"NEWSFEED", message.id + L"_URL_OPENED_TRAY", message.label);
}

std::wstring CockpitActions::OpenableAddress(const std::wstring& address)
{
    // The tray runs elevated and a news item is outside input: only the news service's own
    // https pages reach the browser, and each as one argument of its command line.
    const std::wstring encoded = OneArgumentAddress(address);
    return IsEmbeddablePage(encoded, NewsfeedServiceUrl().GetString()) ? encoded : std::wstring();
}

void CockpitActions::RefuseAddress(const std::wstring& address)
{
    CrashHandlerTraceW(TraceLevel::kError,
                       L"CP ### refused to open %ls: only https pages of the news service's host open, of at most "
                       L"%u characters",
                       address.c_str(), static_cast<unsigned>(kMaxHandedAddressChars));
}

bool CockpitActions::OpenAddress(const std::wstring& address) const
{
    const std::wstring openable = OpenableAddress(address);
    if (openable.empty())
    {
        RefuseAddress(address);
        return false;
    }
    return OpenChecked(openable);
}

bool CockpitActions::OpenChecked(const std::wstring& openable) const
{
    if (m_seams.open(openable, L"", L""))
        return true;
    CrashHandlerTraceW(TraceLevel::kError, L"Error opening %ls", openable.c_str());
    return false;
}

void __stdcall CockpitActions::OnOwnAnswer(int, int buttonId, const CockpitCheckBox*, int, void* answerContext)
{
    try
    {
        const auto* message = static_cast<const CockpitOwnedMessage*>(answerContext);
        if (message == nullptr || message->actions == nullptr)
            return;
        if (buttonId == kCockpitRunProgramButton)
            message->actions->RunButtonProgram(*message);
        else if (buttonId == kCockpitOpenUrlButton)
            message->actions->OpenButtonUrl(*message);
    }
    catch (...)
    {
        // A failed action leaves the cockpit as it is; the message fades out all the same.
    }
}
} // namespace cockpit
