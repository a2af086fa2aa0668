/*
 * Runs a setting's check command and judges the setting by whether the expected text occurs in the
 * output. Check fills m_notOptimal, m_unknown and m_currentValue, which ReadCurrentValue and
 * Optimize then use. Optimize and Reset run their own command and finish with a new Check, so
 * their result rests on the observed state and not on how the command went. m_optimizedByModule
 * ties them to the store: SaveOriginal turns it into the marker and LoadOriginal reads it back.
 */
#include "modules/netboost/engine/CmdSetting.h"

#include "foundation/system/CapturedCommand.h"
#include "foundation/xml/SimpleXMLElement.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <atomic>

namespace netboost
{
namespace
{
// Read anew for each command, so a changed limit applies from the next run; atomic because it may
// be set while another thread runs commands.
std::atomic<DWORD> g_timeLimitMs{kCommandTimeLimitMs};

CapturedRun RunCommand(const KvString& commandLine, KvString& output)
{
    return RunCommandCaptured(commandLine, output, g_timeLimitMs);
}
} // namespace

void SetCommandTimeLimit(DWORD milliseconds)
{
    g_timeLimitMs = milliseconds != 0 ? milliseconds : kCommandTimeLimitMs;
}

DWORD CommandTimeLimit()
{
    return g_timeLimitMs;
}

CCmdSetting::CCmdSetting(SimpleXMLElement* element)
{
    // GetChildText is given no element, so Init has to come first.
    Init(element);
    m_optimizedText = GetChildText(L"optimizedValue");
    m_checkCommand = GetChildText(L"commandlineToCheck");
    m_optimizeCommand = GetChildText(L"commandlineToOptimize");
    m_resetCommand = GetChildText(L"commandlineToReset");
    m_displayValue = GetChildText(L"optimalValueForDisplay");
}

bool CCmdSetting::Check()
{
    // Both flags start afresh, so an early return below cannot leave the verdict of an earlier
    // check standing.
    m_notOptimal = false;
    m_unknown = false;
    if (m_checkCommand.IsEmpty())
        return false;
    KvString output;
    const CapturedRun run = RunCommand(m_checkCommand, output);
    if (run == CapturedRun::Cut)
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"InternetTuning # CCmdSetting::Check ## %ls gave no answer in time",
                           m_id.GetString());
        m_unknown = true;
        m_currentValue.Empty();
        return false;
    }
    if (run != CapturedRun::Ended)
        return false;
    // Find gives a position, so 0 is a match too: "disabled" in "state: disabled" is found at 7. A
    // setting without an expected text counts as optimal once its command has ended.
    if (m_optimizedText.IsEmpty() || output.Find(m_optimizedText.GetString()) >= 0)
        m_currentValue = m_optimizedText;
    else
    {
        m_notOptimal = true;
        m_currentValue.Empty();
    }
    return m_notOptimal;
}

int CCmdSetting::ReadCurrentValue(KvString& out, bool /*read*/)
{
    out = m_currentValue;
    return m_unknown ? kUnusable : kRead;
}

bool CCmdSetting::Optimize()
{
    if (m_notOptimal && !m_optimizeCommand.IsEmpty())
    {
        const bool wasOptimized = m_optimizedByModule;
        // SaveOriginal derives the marker from this flag, so it must be set before the store is
        // written. If recording fails, the old flag comes back and the command is not run, since a
        // change without a record could not be reset later.
        m_optimizedByModule = true;
        if (!RecordOriginal())
        {
            m_optimizedByModule = wasOptimized;
            return false;
        }
        KvString ignored;
        // A failed run is only traced, because the check below decides the result.
        if (RunCommand(m_optimizeCommand, ignored) != CapturedRun::Ended)
            CrashHandlerTraceW(TraceLevel::kWarning,
                               L"InternetTuning # CCmdSetting::Optimize ## %ls did not start or end in time",
                               m_id.GetString());
    }
    // Optimal only when the check said so: one that gave no answer is no success.
    return !Check() && !m_unknown;
}

bool CCmdSetting::Reset()
{
    // Only what the module changed is put back.
    if (!m_optimizedByModule)
        return false;
    if (!m_resetCommand.IsEmpty())
    {
        KvString ignored;
        if (RunCommand(m_resetCommand, ignored) != CapturedRun::Ended)
            CrashHandlerTraceW(TraceLevel::kWarning,
                               L"InternetTuning # CCmdSetting::Reset ## %ls did not start or end in time",
                               m_id.GetString());
    }
    // The marker goes even when the reset command failed or there is none, so a second Reset does
    // nothing.
    m_optimizedByModule = false;
    if (!RecordOriginal())
        CrashHandlerTraceW(TraceLevel::kWarning, L"InternetTuning # CCmdSetting::Reset ## store not updated for %ls",
                           m_id.GetString());
    // True here means the check no longer finds the optimised text; false also covers a check that
    // gave no answer.
    return Check();
}

void CCmdSetting::LoadOriginal(SimpleXMLElement* entry)
{
    // Without an entry the flag keeps its value; any text other than the marker clears it.
    if (entry != nullptr)
        m_optimizedByModule = ReadValueElement(entry).Compare(kCommandOptimizedMarker) == 0;
}

std::unique_ptr<SimpleXMLElement> CCmdSetting::SaveOriginal() const
{
    return m_optimizedByModule ? MakeValueElement(kCommandOptimizedMarker) : nullptr;
}
} // namespace netboost
