/*
 * Takes one request from raw bytes to a written answer: decode, parse, ask the sender policy,
 * serve, write. Serve answers keep-alives and message requests itself and sends the rest through
 * ServeModule, which loads the module, to UseModule, which tests the module's type before acting.
 * A false from any of these becomes an answer of size 0. Requests run at the same time on several
 * threads, so a check raises the module's run count and a keep-alive on another thread reads that
 * count and the progress.
 */
#include "tray/server/RequestHandler.h"

#include "framework/include/ModuleTypes.h"
#include "framework/loading/ModuleIdentifier.h"
#include "framework/module/CheckModule.h"
#include "framework/tray/ModuleRecords.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <cstring>
#include <vector>

namespace
{
constexpr DWORD kIdlePollMs = 100;

// Counts a request in for its whole stay in the handler, whatever way it leaves.
class BusyScope
{
  public:
    explicit BusyScope(volatile LONG& busy) : m_busy(busy) { InterlockedIncrement(&m_busy); }
    ~BusyScope() { InterlockedDecrement(&m_busy); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    volatile LONG& m_busy;
};

// Strict UTF-8: a request with any invalid byte is refused whole.
bool DecodeUtf8(const void* bytes, uint32_t size, std::wstring& text)
{
    // The first call only counts characters and yields 0 for invalid bytes. The size is passed
    // explicitly, so the bytes need no terminator.
    const int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, static_cast<const char*>(bytes),
                                          static_cast<int>(size), nullptr, 0);
    if (chars <= 0)
        return false;
    text.assign(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, static_cast<const char*>(bytes), static_cast<int>(size),
                        text.data(), chars);
    return true;
}

// A text getter's whole text: its length first, then the text.
template <typename Getter> std::wstring WholeText(Getter getter)
{
    // The getter is asked twice: with no buffer it returns the length, then it fills the text. For
    // a length of 5 the buffer has 6 characters, one for the terminator.
    const int length = getter(nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    getter(text.data(), static_cast<int>(text.size()));
    // Going through c_str() ends the text at its first null, so the spare terminator does not
    // become part of the string.
    return text.c_str();
}

// All the bits must be set, not just one of them: type 5 has bits 4, but not bits 6.
bool Has(int type, int bits)
{
    return (type & bits) == bits;
}
} // namespace

// The cache and the events are kept by reference and pointer, so both must outlive the handler;
// events may be null.
RequestHandler::RequestHandler(ModuleCache& cache, SenderPolicy policy, IRequestEvents* events)
    : m_cache(cache), m_policy(std::move(policy)), m_events(events)
{
}

// There is no timeout. Call it after Stop, or new requests can keep the count up, and never from
// inside a request, whose own count would keep it waiting for good.
void RequestHandler::WaitUntilIdle() const
{
    while (Busy() != 0)
        Sleep(kIdlePollMs);
}

void RequestHandler::Handle(const void* request, uint32_t requestBytes, void* reply, uint32_t* replyBytes,
                            const std::wstring& sender)
{
    if (replyBytes == nullptr)
        return;
    // The capacity must be read before the size is zeroed, as both share one variable. From then
    // on every early return means "no answer".
    const uint32_t capacity = reply != nullptr ? *replyBytes : 0;
    *replyBytes = 0;
    if (m_stopped)
        return;
    // Counted until the answer is written, so WaitUntilIdle also covers the reading of a module's
    // texts.
    const BusyScope busy(m_busy);
    try
    {
        if (request == nullptr || requestBytes == 0)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"Tray ### empty request refused");
            return;
        }
        std::wstring text;
        if (!DecodeUtf8(request, requestBytes, text))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"Tray ### request of %u bytes is not UTF-8, refused", requestBytes);
            return;
        }
        const ModuleMessage message = ReadModuleMessage(text);
        if (message.requestType == ModuleRequest::kNone)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"Tray ### request without a type refused (%u bytes)", requestBytes);
            return;
        }
        // Asked before Serve, so a refused sender cannot make the tray load a module.
        if (!m_policy.Allows(message.requestType, sender))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"Tray ### request %d from %ls refused", message.requestType,
                               sender.empty() ? L"an unknown sender" : sender.c_str());
            return;
        }
        ModuleResult result;
        // The answer carries its request along; RunOperation also takes the identifier for its
        // trace from here.
        result.request = message;
        if (!Serve(message, result))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"Tray ### request %d for \"%ls\" refused", message.requestType,
                               message.identifier.c_str());
            return;
        }
        *replyBytes = WriteAnswer(std::move(result), reply, capacity);
    }
    catch (...)
    {
        // An exception may come from any step, so the size is set back to 0 and nothing half done
        // is sent.
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR Tray ### a request failed; no answer");
        *replyBytes = 0;
    }
}

// Takes the result by value because it may cut it. The loop ends after two passes at most: the
// second has no sub-results left to drop.
uint32_t RequestHandler::WriteAnswer(ModuleResult result, void* reply, uint32_t capacity)
{
    for (;;)
    {
        const std::wstring answer = WriteModuleResult(result);
        // Bytes, not characters: 10 characters need 22 bytes with the terminator, so a capacity of
        // 20 is too small.
        const size_t bytes = (answer.size() + 1) * sizeof(wchar_t);
        if (reply != nullptr && bytes <= capacity)
        {
            memcpy(reply, answer.c_str(), bytes);
            return static_cast<uint32_t>(bytes);
        }
        if (result.subResults.empty())
        {
            CrashHandlerTraceW(TraceLevel::kError, L"Tray ### answer of %zu bytes does not fit %u, not sent", bytes,
                               capacity);
            return 0;
        }
        // The level and texts still tell the outcome; the findings' list is what can go.
        CrashHandlerTraceW(TraceLevel::kError, L"Tray ### answer of %zu bytes exceeds %u: its sub-results are dropped",
                           bytes, capacity);
        result.subResults.clear();
    }
}

bool RequestHandler::Serve(const ModuleMessage& message, ModuleResult& result)
{
    switch (message.requestType)
    {
    case ModuleRequest::kProgress: {
        if (!IsValidModuleIdentifier(message.identifier))
            return false;
        // Never loads a module: a keep-alive for one the tray does not hold finds nothing running.
        const CachedModule* cached = m_cache.Get(message.identifier, false);
        // With a run going on and a progress of 42 the answer is 42. Without a run it is 100, even
        // if an ended run left 42 behind.
        result.level = cached != nullptr && cached->runs > 0 ? cached->progress.load() : kNothingRuns;
        return true;
    }
    case ModuleRequest::kMessage:
    case ModuleRequest::kPlain8:
    case ModuleRequest::kButtonMessage:
    case ModuleRequest::kDialog:
        if (m_router != nullptr)
            return m_router->Route(message, result);
        CrashHandlerTraceW(TraceLevel::kInfo2, L"Tray ### message request %d taken", message.requestType);
        return true;
    case ModuleRequest::kPlain13:
        if (m_events != nullptr)
            m_events->OnQuickAttendance();
        return true;
    // Every other type needs a module, unknown types included; the cache refuses a bad identifier.
    default:
        return ServeModule(message, result);
    }
}

bool RequestHandler::ServeModule(const ModuleMessage& message, ModuleResult& result)
{
    // The pointer belongs to the cache and stays good until UnloadAll, which therefore has to wait
    // until no request is inside.
    CachedModule* cached = m_cache.Get(message.identifier, true);
    if (cached == nullptr)
        return false;
    if (!UseModule(*cached, message, result))
        return false;
    // A module that was used answers with its result text and sub-results as they stand.
    const int requestType = message.requestType;
    // Check and resolve are left out because RunOperation has already filled in their texts; the
    // remaining types answer without any.
    const bool used = requestType == ModuleRequest::kSwitch || requestType == ModuleRequest::kSwitchState ||
                      requestType == ModuleRequest::kCancel;
    // A module that only switches has no check view, so its answer keeps these texts empty.
    if (used && cached->checkModule != nullptr)
    {
        CCheckModule* module = cached->checkModule;
        result.resultText = WholeText([&](wchar_t* b, int n) { return module->GetResultText(b, n, kModuleItself); });
        result.subResults =
            WholeText([&](wchar_t* b, int n) { return module->GetSubResultsAsJSON(b, n, kModuleItself); });
    }
    return true;
}

// The type bits are tested before each use, and false means the module cannot do what was asked.
// It is loaded by then and stays cached.
bool RequestHandler::UseModule(CachedModule& cached, const ModuleMessage& message, ModuleResult& result)
{
    const int type = cached.type;
    switch (message.requestType)
    {
    case ModuleRequest::kCheck:
        if (!Has(type, ModuleType::kCheck) || cached.checkModule == nullptr)
            return false;
        // Returns true even if the run throws: RunOperation catches that and answers with what the
        // module reports.
        RunOperation(cached, message.requestType, message.check, result);
        return true;
    case ModuleRequest::kResolve:
        // A module with its own page resolves what its page shows, never what a request says.
        if (!Has(type, ModuleType::kCheck) || Has(type, ModuleType::kGui) || cached.checkModule == nullptr)
            return false;
        RunOperation(cached, message.requestType, kDefaultRunFlags, result);
        return true;
    case ModuleRequest::kSwitch:
    case ModuleRequest::kSwitchState: {
        if (!Has(type, ModuleType::kSwitch))
            return false;
        // The type bit alone is not relied on: an object without the switch interface gives null
        // here and is refused.
        auto* switchModule = dynamic_cast<ISwitchModule*>(cached.module);
        if (switchModule == nullptr)
            return false;
        if (message.requestType == ModuleRequest::kSwitchState)
        {
            result.switchState = switchModule->GetSwitchState(nullptr, 0, -1);
            return true;
        }
        // Switches only when the state differs, so a repeated request does nothing: asked for
        // value 1 while the state is already 1, Switch is not called.
        if (switchModule->GetSwitchState(nullptr, 0, message.switchParam) != message.switchValue)
            switchModule->Switch(message.switchValue, message.switchParam);
        return true;
    }
    case ModuleRequest::kCancel:
        if (!Has(type, ModuleType::kCheck) || cached.checkModule == nullptr)
            return false;
        // Also before the run began: the sender repeats it every 500 ms while its request is pending.
        cached.checkModule->Cancel(true);
        result.level = kNothingRuns;
        return true;
    default:
        // Sync requests and unknown types only load the module.
        return true;
    }
}

void RequestHandler::RunOperation(CachedModule& cached, int requestType, int flags, ModuleResult& result)
{
    CCheckModule* module = cached.checkModule;
    // Reset before the run count goes up, so a keep-alive that sees the new run does not read the
    // progress of the one before.
    cached.progress = 0.0;
    ++cached.runs;
    ++m_runs;
    if (m_events != nullptr)
        m_events->OnRunStarted();
    // The exception must stop here: otherwise both run counts would stay raised, keep-alives would
    // report a run for ever and OnRunEnded would not be sent.
    try
    {
        if (requestType == ModuleRequest::kCheck)
            module->ExecuteCheck(nullptr, 0, flags);
        else
            module->ExecuteResolve(flags);
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR Tray ### module %ls failed in request %d",
                           result.request.identifier.c_str(), requestType);
    }
    --cached.runs;
    --m_runs;
    if (m_events != nullptr)
        m_events->OnRunEnded();
    // Read after a failed run too, so the sender gets the module's level and texts as they stand.
    // A getter that throws ends in Handle without an answer, with the counts already lowered.
    result.level = module->GetResultLevel(kModuleItself);
    result.resultText = WholeText([&](wchar_t* b, int n) { return module->GetResultText(b, n, kModuleItself); });
    result.resultDescription =
        WholeText([&](wchar_t* b, int n) { return module->GetResultDescription(b, n, kModuleItself); });
    result.resultDetails = WholeText([&](wchar_t* b, int n) { return module->GetResultDetails(b, n, kModuleItself); });
    result.subResults = WholeText([&](wchar_t* b, int n) { return module->GetSubResultsAsJSON(b, n, kModuleItself); });
}
