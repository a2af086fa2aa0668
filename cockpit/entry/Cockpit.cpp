/*
 * Turns host calls into queued messages or tasks posted to the pop-up's thread. The calls that
 * show a message, a news item or a control first start that thread through Init, then ask whether
 * a full-screen program is in front, and only then hand anything over; the info and options pages
 * need Init alone. Strings are copied out of the host's pointers before they are queued. Messages
 * built here carry a pointer to m_actions, which answers their buttons, so they must not outlive
 * the cockpit.
 */
#include "cockpit/entry/Cockpit.h"

#include "cockpit/entry/FullscreenTest.h"
#include "cockpit/rules/LinkRules.h"
#include "cockpit/rules/MessageRules.h"
#include "cockpit/window/CockpitCtrl.h"
#include "foundation/paths/HostFiles.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/StarterPath.h"
#include "foundation/registry/RegistrySettings.h"
#include "framework/services/NewsfeedStore.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/SharedLibrary.h"

namespace cockpit
{
namespace
{
// Building a std::wstring from a null pointer is undefined, so null becomes empty here and later
// code only has to test empty().
std::wstring Text(const wchar_t* text)
{
    return text != nullptr ? text : L"";
}

std::wstring Trimmed(const std::wstring& text)
{
    // For "  a b \n" the first kept character is at 2 and the last at 4, so 4 - 2 + 1 = 3
    // characters remain: "a b".
    const size_t first = text.find_first_not_of(L" \t\r\n");
    // Blank text has no first character; substr would throw for a start of npos.
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

// Falls back to the localized IDS_BTN_URL caption, so a link button is not left without a text
// when the caller gives none.
std::wstring LinkButtonText(const std::wstring& text)
{
    return !text.empty() ? text : std::wstring(LoadLocalizedString(L"IDS_BTN_URL", true).GetString());
}
} // namespace

CCockpit::CCockpit() : CCockpit(StarterPathIn(GetHostProgramFolder().GetString()), SystemActionSeams()) {}

CCockpit::CCockpit(std::wstring starterPath, CockpitActionSeams seams, WebBrowserEngine engine)
    : m_actions(std::move(starterPath), std::move(seams))
{
    // The callback captures this and uses m_actions, which is declared before m_window and
    // therefore destroyed after it.
    m_window.Page().Configure(engine, [this](const std::wstring& address) { (void)m_actions.OpenAddress(address); });
    (void)InitSharedLibrary();
}

// The message is its own answer context, so its address must stay the same: moving the unique_ptr
// is fine, but copying the object would leave answerContext pointing at the old one.
std::unique_ptr<CockpitOwnedMessage> CCockpit::OwnMessage()
{
    auto message = std::make_unique<CockpitOwnedMessage>();
    message->answerCallback = &CockpitActions::OnOwnAnswer;
    message->answerContext = message.get();
    message->actions = &m_actions;
    return message;
}

CCockpit::~CCockpit()
{
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CP ### Destroy");
    // Stopping comes first, so that the window thread no longer takes messages while the rest of
    // the queue is emptied here. The answers then run on the destroying thread, with m_actions
    // still alive.
    m_window.Stop();
    // A message pushed while the window thread was ending still gets its answer.
    for (auto& waiting : m_window.Queue().TakeAll())
        (void)AnswerCockpitMessage(*waiting, kCockpitNoButton);
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CP ### Destroy Done");
    (void)ShutdownSharedLibrary();
}

bool CCockpit::Init()
{
    // Host threads may arrive together; the lock lets them into EnsureRunning one at a time.
    const std::lock_guard<std::mutex> hold(m_initLock);
    CrashHandlerTraceW(TraceLevel::kVerbose2, L"CP ### Init");
    const bool running = m_window.EnsureRunning();
    CrashHandlerTraceW(TraceLevel::kVerbose2, running ? L"CP ### Init done" : L"CP ### Init failed");
    return running;
}

// The null button title becomes an empty one, which QueueSimpleMessage reads as no button.
void CCockpit::ShowMessageW(const wchar_t* text, const wchar_t* header, int seconds)
{
    ShowMessage(text, header, seconds, nullptr, nullptr);
}

void CCockpit::ShowMessage(const wchar_t* text, const wchar_t* header, int seconds, const wchar_t* buttonTitle,
                           const wchar_t* buttonCommandLine)
{
    const std::wstring shownText = Text(text);
    const std::wstring shownHeader = Text(header);
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CP ### ShowMessage: %ls - %ls", shownHeader.c_str(), shownText.c_str());
    // Init is tested first, so the full-screen test is skipped when the window thread could not
    // start. That failure takes this branch as well, and the trace below then appears without any
    // full-screen program.
    if (!Init() || IsFullscreenAppRunning())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CP ### DontShownCauseFullscreen: %ls - %ls", shownHeader.c_str(),
                           shownText.c_str());
        return;
    }
    QueueSimpleMessage(shownText, shownHeader, Text(buttonTitle), Text(buttonCommandLine), seconds);
}

void CCockpit::QueueSimpleMessage(const std::wstring& text, const std::wstring& header, const std::wstring& buttonTitle,
                                  const std::wstring& commandLine, int seconds)
{
    // A message without text is dropped, even if it has a header or a button.
    if (text.empty())
        return;
    std::unique_ptr<CockpitOwnedMessage> message = OwnMessage();
    message->header = header;
    message->text = text;
    // The title alone decides about the button: a command line without a title is ignored. The
    // same flag also goes into the show time.
    const bool hasButton = !buttonTitle.empty();
    if (hasButton)
        message->buttons.push_back({buttonTitle, kCockpitRunProgramButton, commandLine, 0});
    message->showTimeMs = SimpleMessageShowTimeMs(seconds, hasButton);
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CP ### queued: %ls - %ls, %d ms, button \"%ls\" \"%ls\"", header.c_str(),
                       text.c_str(), message->showTimeMs, buttonTitle.c_str(), commandLine.c_str());
    m_window.Queue().Push(std::move(message));
}

void CCockpit::ShowMessageExt(const CockpitMessage& message)
{
    // Copied before any test, because the trace, the refusal's answer and the queue all work on
    // the copy.
    std::unique_ptr<CockpitOwnedMessage> copy = CockpitOwnedMessage::CopyOf(message);
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CP ### ShowMessageExt: %ls - %ls", copy->header.c_str(),
                       copy->text.c_str());
    if (!Init() || IsFullscreenAppRunning())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CP ### DontShownCauseFullscreen: %ls - %ls", copy->header.c_str(),
                           copy->text.c_str());
        // Refused is answered too: the caller may be waiting for it.
        (void)AnswerCockpitMessage(*copy, kCockpitNoButton);
        return;
    }
    m_window.Queue().Push(std::move(copy));
}

// True means that the item was handed on, not that the user has seen it. False stands for a null
// item, a window thread that did not start, or a full-screen program in front.
bool CCockpit::ShowNewsfeedMessage(const CockpitNewsItem* item)
{
    if (item == nullptr)
        return false;
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CP ### ShowMessage: %ls - %ls [%ls]", Text(item->text).c_str(),
                       Text(item->title).c_str(), Text(item->url).c_str());
    if (!Init() || IsFullscreenAppRunning())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CP ### DontShownCauseFullscreen: %ls - %ls [%ls]",
                           Text(item->text).c_str(), Text(item->title).c_str(), Text(item->url).c_str());
        return false;
    }
    ShowNewsfeedItem(*item);
    return true;
}

// Unlike ShowMessage, this path does not drop an empty text, and the caller cannot set a show
// time.
void CCockpit::ShowUrlMessage(const wchar_t* text, const wchar_t* header, const wchar_t* url, const wchar_t* linkText)
{
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CP ### ShowMessage: %ls - %ls [%ls]", Text(text).c_str(),
                       Text(header).c_str(), Text(url).c_str());
    if (!Init() || IsFullscreenAppRunning())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CP ### DontShownCauseFullscreen: %ls - %ls [%ls]", Text(text).c_str(),
                           Text(header).c_str(), Text(url).c_str());
        return;
    }
    QueueUrlMessage(Text(text), Text(header), Text(url), Text(linkText));
}

void CCockpit::QueueUrlMessage(const std::wstring& text, const std::wstring& header, const std::wstring& url,
                               const std::wstring& linkText)
{
    m_window.Queue().Push(UrlMessage(text, header, url, linkText));
}

// Header, text and caption pass through RedecodeLinkText, while the address goes into the button
// unchanged. An empty address gives a message without a button.
std::unique_ptr<CockpitOwnedMessage> CCockpit::UrlMessage(const std::wstring& text, const std::wstring& header,
                                                          const std::wstring& url, const std::wstring& linkText)
{
    std::unique_ptr<CockpitOwnedMessage> message = OwnMessage();
    message->header = RedecodeLinkText(header);
    message->text = RedecodeLinkText(text);
    if (!url.empty())
        message->buttons.push_back({LinkButtonText(RedecodeLinkText(linkText)), kCockpitOpenUrlButton, url, 0});
    return message;
}

void CCockpit::ShowEmbeddedItem(const CockpitNewsItem& item)
{
    const std::wstring url = Text(item.url);
    // Built up front because each way out needs it: it is queued when the address is refused or
    // the engine is missing, and otherwise stored along with the page.
    std::unique_ptr<CockpitOwnedMessage> linkMessage =
        UrlMessage(Text(item.text), Text(item.title), url, Text(item.buttonText));
    // The tray runs elevated: only the news service's own https pages are rendered inside it.
    if (!IsEmbeddablePage(url, NewsfeedServiceUrl().GetString()))
    {
        CrashHandlerTraceW(TraceLevel::kInfo, L"CP ### %ls is no page of the news service: shown as a link message",
                           url.c_str());
        m_window.Queue().Push(std::move(linkMessage));
        return;
    }
    if (m_window.Page().EngineMissing())
    {
        m_window.Queue().Push(std::move(linkMessage));
        return;
    }
    // Stored before posting: the task carries no address of its own and may run on the window's
    // thread at once.
    m_window.Page().Store(url, std::move(linkMessage));
    m_window.Post([](CCockpitCtrl& popup) { popup.ShowEmbeddedUrl(); });
}

void CCockpit::ShowNewsfeedItem(const CockpitNewsItem& item)
{
    const std::wstring id = Text(item.id);
    const std::wstring nid = Text(item.nid);
    // Tracked before the display mode is looked at, so embedded items are counted too.
    m_actions.TrackNewsShown(id, nid);
    // Mode 2 leaves here and does not reach the VIDARARID_ACTIVE write at the end.
    if (item.displayMode == 2)
    {
        ShowEmbeddedItem(item);
        return;
    }
    std::unique_ptr<CockpitOwnedMessage> message = OwnMessage();
    message->id = id;
    message->label = nid;
    message->header = Text(item.title);
    message->text = Text(item.text);
    message->imagePath = Text(item.imagePath);
    const std::wstring url = Text(item.url);
    // Trimming first makes a command of nothing but blanks count as no command.
    const std::wstring command = Trimmed(Text(item.command));
    // An item gets one button at most, and the address wins: with both an address and a command,
    // the command is ignored.
    if (!url.empty())
    {
        message->buttons.push_back({LinkButtonText(Text(item.buttonText)), kCockpitOpenUrlButton, url, 0});
        // Uses the id of the button just added, shifted by kCockpitButtonIdOffset; the two must
        // change together. With neither address nor command, clickAreaId keeps its default.
        message->clickAreaId = kCockpitOpenUrlButton + kCockpitButtonIdOffset;
    }
    else if (!command.empty())
    {
        message->buttons.push_back({LinkButtonText(Text(item.buttonText)), kCockpitRunProgramButton, command, 0});
        message->clickAreaId = kCockpitRunProgramButton + kCockpitButtonIdOffset;
    }
    message->hasBackgroundColor = item.hasBackgroundColor;
    message->backgroundColor = item.backgroundColor;
    message->hasTextColor = item.hasTextColor;
    message->textColor = item.textColor;
    m_window.Queue().Push(std::move(message));
    CRegistrySettings settings;
    const BYTE active = 1;
    // Written only once the message is in the queue; a failed write is traced and does not take
    // the message back.
    if (!settings.WriteBinary(L"VIDARARID_ACTIVE", &active, sizeof(active)))
        CrashHandlerTraceW(TraceLevel::kError, L"CP ### VIDARARID_ACTIVE could not be written");
}

void CCockpit::ShowUrlMessageW(const wchar_t* text, const wchar_t* header, const wchar_t* url, const wchar_t* linkText)
{
    ShowUrlMessage(text, header, url, linkText);
}

// There is no full-screen test here or in ShowOptions, so these pages are also posted while such a
// program is in front.
void CCockpit::ShowInfo()
{
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CP ### ShowInfo");
    if (Init())
        m_window.Post([](CCockpitCtrl& popup) { popup.ShowInfoPage(); });
}

void CCockpit::ShowOptions()
{
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CP ### ShowOptions");
    if (Init())
        m_window.Post([](CCockpitCtrl& popup) { popup.ShowOptionsPage(); });
}

bool CCockpit::ShowCtrl(CZoCtrl* control, int height, int width, bool withoutHeader)
{
    CrashHandlerTraceW(TraceLevel::kVerbose, L"CP ### ShowCtrl");
    if (control == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CP ### ShowAndTakeZoCtrl ### Error convert given ctrl");
        return false;
    }
    if (!Init())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CP ### ShowAndTakeZoCtrl ### Error CockpitCtrl == NULL");
        return false;
    }
    if (IsFullscreenAppRunning())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CP ### ShowAndTakeZoCtrl ### DontShownCauseFullscreen");
        return false;
    }
    // Only the low 16 bits of each size count: 0x10190 becomes 0x190, which is 400, and -1 becomes
    // 65535.
    const int h = height & 0xFFFF;
    const int w = width & 0xFFFF;
    // Captured by value, since the task may run after this call has returned. Only the pointer to
    // the control is copied, so the control must still exist then.
    m_window.Post([=](CCockpitCtrl& popup) { popup.HostControl(control, h, w, withoutHeader); });
    return true;
}

void CCockpit::Refresh() {}

void CCockpit::SetOwnerWindow(HWND window)
{
    m_owner = window;
}
} // namespace cockpit
