/*
 * Keeps the news feed's local store, an XML file in the news folder, and fetches new messages for
 * it. The constructor loads the store or starts a fresh one, the methods change the XML tree in
 * memory, and the destructor writes it back. FetchNews sends the client data, picks a message from
 * the answer, converts it and stores it; GetCurrentItem serves the stored message later, as long
 * as it is active, unexpired and was fetched with the same client data. A hash of that client data
 * ties the two together. File work in the news folder happens while the folder is held against
 * being swapped for a link.
 */
#include "framework/services/NewsfeedStore.h"
#include "foundation/paths/ShellFolders.h"

#include "foundation/files/FolderBelow.h"
#include "foundation/files/KvFileSystemItem.h"
#include "foundation/identity/ComputerIdentity.h"
#include "foundation/identity/Md5.h"
#include "foundation/net/UrlEncode.h"
#include "foundation/paths/FileExistence.h"
#include "foundation/paths/FileReplace.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/registry/RegistrySettings.h"
#include "foundation/system/FileVersionInfo.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/text/TextConversion.h"
#include "foundation/web/ZoSimpleXMLHTTPComunicator.h"
#include "framework/services/AltivoAutoUpdate.h"
#include "toolkit/images/ZoImage.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <ctime>
#include <string>

namespace
{
constexpr wchar_t kFolderName[] = L"newsfeed\\";
constexpr wchar_t kInstallTimeValue[] = L"INSTALLTIMESTAMP_UTC";
constexpr wchar_t kClient[] = L"client";
constexpr wchar_t kNewsfeed[] = L"newsfeed";
constexpr wchar_t kActive[] = L"active";
constexpr wchar_t kClientDataHash[] = L"ClientDataHash";
constexpr wchar_t kImageExtension[] = L".png";
constexpr int kEndDateChars = 10;
constexpr wchar_t kOld[] = L"old";
constexpr wchar_t kLastCheckValue[] = L"LAST_NEWSFEED_CHECK";
constexpr wchar_t kDefaultServiceUrl[] = L"https://service.corvanti.com/zosvc/newsfeed/api/";
constexpr wchar_t kUnparsedName[] = L"SimpleXMLElement";
constexpr LONGLONG kSecondsPerDay = 86400;

// A missing child and an empty one look the same to the caller.
CString ChildText(SimpleXMLElement* element, const wchar_t* name)
{
    SimpleXMLElement* child = element->FindChild(name);
    return child ? child->GetValue() : CString();
}

// PrepareClientData reads these children without testing them again, so it depends on this check.
bool HasCompleteClientRecord(SimpleXMLElement& store)
{
    SimpleXMLElement* client = store.FindChild(kClient);
    return client && client->FindChild(L"id") && client->FindChild(L"date") && client->FindChild(L"lastdate");
}

// The reader keeps what it can of a damaged document; a store is only what
// parsed with its own root around a whole client record.
bool IsStore(SimpleXMLElement& store)
{
    return store.GetName() == CString(CNewsfeedStore::kRootName) && HasCompleteClientRecord(store);
}

bool LoadStore(SimpleXMLElement& store, const CString& path)
{
    return store.LoadFromFile(path) && IsStore(store);
}

// The tray fills the news folder elevated, below the user content folder where
// anyone may make a folder first: it is read and written only while it and the
// folder above it are held and neither is a link. False (traced) when one is.
struct NewsFolderPlace
{
    std::wstring base; // the user content folder
    std::wstring name;
};

// Splits "C:\Data\newsfeed\" into "C:\Data" and "newsfeed"; "C:\newsfeed\" gives "C:\" as its
// base. Trailing backslashes go first, or the name would be empty. A path without any backslash
// gives two empty parts, which HoldNewsFolder refuses.
NewsFolderPlace PlaceOf(const KvOSAL::KvPath& folder)
{
    std::wstring path = folder.GetPath();
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        return {};
    // A drive's root keeps its backslash: "C:" alone names a folder of the drive's own.
    return {path.substr(0, slash == 2 && path[1] == L':' ? slash + 1 : slash), path.substr(slash + 1)};
}

// Callers keep held in scope until their file work is done; the check would mean little if the
// folder were let go before the access.
bool HoldNewsFolder(const KvOSAL::KvPath& folder, FolderBelow& held, bool make)
{
    const NewsFolderPlace place = PlaceOf(folder);
    // The tray makes its data folder when it is missing, as the first of the programs to write there.
    return !place.name.empty() &&
           (make ? held.MakeWithBase(place.base, place.name) : held.Open(place.base, place.name));
}
} // namespace

CString NewsfeedServiceUrl()
{
    return CString(ReadInstallCfgString(L"web", L"newsfeedURL", kDefaultServiceUrl).GetString());
}

// Gathers what the store needs from the system in one place, so that a store can also be built on
// another environment. The time is read once and serves for the life of the store, so its
// comparisons agree with each other.
NewsfeedEnvironment GetNewsfeedEnvironment()
{
    NewsfeedEnvironment environment;
    environment.now = _time64(nullptr);
    std::wstring folder = ReadInstallCfgString(L"install", L"UserContentPath").GetString();
    if (folder.empty())
    {
        wchar_t temporary[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
        // A length above MAX_PATH is the size that would be needed, not text in the buffer, so the
        // buffer is then not used.
        folder.assign(temporary, length <= MAX_PATH ? length : 0);
    }
    else if (KvOSAL::KvPath(folder.c_str()).GetKind() == KvOSAL::KvPathKind::Relative)
        folder = KvOSAL::KvPath(KvOSAL::KvFolderId::ProgramFolder).GetPath() + folder;
    // The folder must end in a backslash: Open and LoadImage append file names to it directly.
    environment.folder = KvOSAL::KvPath((WithBackslash(folder) + kFolderName).c_str());
    environment.clientId = GetClientIdent(CString());
    CRegistrySettings settings;
    environment.installTime = settings.ReadInt64(kInstallTimeValue, 0);
    environment.language = GetInstallationLanguage().GetString();
    environment.userLanguage = GetUserLanguageCode().GetString();
    environment.version = GetHostProductVersion();
    environment.windowsVersion = GetWindowsVersionText();
    environment.tags = ReadInstallCfgString(L"install", L"phash").GetString();
    environment.serviceUrl = NewsfeedServiceUrl();
    // Reads the setting when called, not now. Both callbacks capture nothing, so they work
    // wherever the environment goes.
    environment.readLastCheck = [] {
        CRegistrySettings lastCheck;
        return static_cast<LONGLONG>(lastCheck.ReadInt64(kLastCheckValue, 0));
    };
    environment.writeLastCheck = [](LONGLONG now) {
        CRegistrySettings lastCheck;
        // A failed write is traced but does not stop the fetch, as the callback returns nothing.
        if (!lastCheck.WriteInt64(kLastCheckValue, now))
            CrashHandlerTraceW(TraceLevel::kError, L"ERROR ## NEWSFEED - %ls not written", kLastCheckValue);
    };
    return environment;
}

CNewsfeedStore::CNewsfeedStore() : CNewsfeedStore(GetNewsfeedEnvironment()) {}

// The client record starts as an empty element, so the pointer is valid before PrepareClientData
// replaces it.
CNewsfeedStore::CNewsfeedStore(const NewsfeedEnvironment& environment)
    : m_clientData(std::make_unique<SimpleXMLElement>(CString(kClient), CString())),
      m_store(std::make_unique<SimpleXMLElement>()), m_now(environment.now), m_environment(environment)
{
    Open();
}

CNewsfeedStore::~CNewsfeedStore()
{
    // A folder that could not be made leaves nothing to write; the dashboard
    // then simply shows no message.
    if (!m_file.IsEmpty() && !Save())
        CrashHandlerTraceW(TraceLevel::kWarning, L"NEWSFEED store not written to %ls", m_file.GetPath());
}

// Leaves the object in one of three states: no folder, with nothing read or written; a store in
// memory only; or a store with a file, either loaded or fresh. An empty m_file is what tells the
// destructor not to save.
void CNewsfeedStore::Open()
{
    m_folder = m_environment.folder;
    if (m_folder.IsEmpty())
        return;
    const std::wstring contentFolder = PlaceOf(m_folder).base;
    // The result is ignored because HoldNewsFolder below decides whether the place can be used.
    if (!contentFolder.empty() && !KvOSAL::IsExistingFolder(contentFolder.c_str()))
        (void)KvOSAL::KvFileSystemItem::CreateDirectoryTree(KvOSAL::KvPath(contentFolder.c_str()));
    FolderBelow held;
    if (!HoldNewsFolder(m_folder, held, true))
    {
        // Neither read nor written: what lies behind a link is someone else's.
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR ## NEWSFEED - %ls lies behind a link: no store is kept there",
                           m_folder.GetPath());
        // With the folder cleared, LoadImage refuses as well; m_file is still empty, so the fresh
        // store lives in memory until the object ends.
        m_folder = KvOSAL::KvPath();
        MakeFreshStore();
        return;
    }
    // Set before loading, so that after a failed load the fresh store is written to the same path
    // when the object ends.
    m_file = KvOSAL::KvPath((std::wstring(m_folder.GetPath()) + kFileName).c_str());
    if (LoadStore(*m_store, m_file.GetPath()))
        return;
    // A missing file is the normal first start and is not traced.
    if (KvOSAL::IsExistingFile(m_file.GetPath()))
        CrashHandlerTraceW(TraceLevel::kWarning, L"NEWSFEED store %ls not readable; starting a new one",
                           m_file.GetPath());
    MakeFreshStore();
}

// Opens the folder without making it, so a folder that has gone since Open makes the save fail.
// The tree is turned into UTF-8 text and handed to ReplaceFileContents together with a check of
// the written bytes.
bool CNewsfeedStore::Save()
{
    FolderBelow held;
    if (!HoldNewsFolder(m_folder, held, false))
        return false;
    const std::string bytes = TextToUtf8(m_store->ToXML(CString(), false));
    return ReplaceFileContents(m_file.GetPath(), bytes, [this](const std::string& writtenBytes) {
        SimpleXMLElement written;
        // The same test that Open applies: bytes that would be thrown away at the next start are
        // rejected now.
        if (!written.LoadFromBytes(writtenBytes) || !IsStore(written))
            return false;
        // A hook that is not set counts as consent.
        return !m_environment.beforeReplace || m_environment.beforeReplace(writtenBytes);
    });
}

// Writes the three children HasCompleteClientRecord asks for; without one of them the next Open
// would discard the file.
void CNewsfeedStore::MakeFreshStore()
{
    m_store = std::make_unique<SimpleXMLElement>(CString(kRootName), CString());
    SimpleXMLElement* client = m_store->AddChild(kClient, L"");
    client->AddChild(L"id", m_environment.clientId);
    // An unknown install time (0) is replaced by the current time, so the client record has a
    // usable date.
    client->AddChild(L"date", m_environment.installTime > 0 ? m_environment.installTime : m_now);
    client->AddChild(L"lastdate", m_now);
}

// Changes the store only. Client data already built by PrepareClientData keeps the earlier date,
// so the order of the two calls matters for what is sent and hashed.
void CNewsfeedStore::UpdateLastUseDate()
{
    SimpleXMLElement* client = m_store->FindChild(kClient);
    if (client)
        client->AddChild(L"lastdate", m_now, true);
}

// Checks that the three required children are there and that the end date has ten characters;
// whether it is a date is settled later by NewsfeedEndOfDay. A missing child is traced, a wrong
// length is not, which IsValidAnswerItem makes up for.
bool CNewsfeedStore::IsValidItem(SimpleXMLElement* element)
{
    if (!element)
        return false;
    SimpleXMLElement* endDate = element->FindChild(L"enddate");
    if (!element->FindChild(L"id") || !element->FindChild(L"title") || !endDate)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR ## NEWSFEED - invalid: %ls",
                           element->ToXML(L"\t", true).GetString());
        return false;
    }
    return endDate->GetValue().GetLength() == kEndDateChars;
}

// Builds the record sent to the service and its hash, once per object. With an incomplete client
// record it does nothing and the flag stays false, which FetchNews and GetCurrentItem both test.
void CNewsfeedStore::PrepareClientData()
{
    if (m_clientDataPrepared || !HasCompleteClientRecord(*m_store))
        return;
    SimpleXMLElement* client = m_store->FindChild(kClient);
    m_clientData = std::make_unique<SimpleXMLElement>(CString(kClient), CString());
    m_clientData->AddChild(L"lang", m_environment.language);
    m_clientData->AddChild(L"langos", m_environment.userLanguage);
    m_clientData->AddChild(L"id", ChildText(client, L"id"));
    m_clientData->AddChild(L"version", m_environment.version);
    m_clientData->AddChild(L"os", m_environment.windowsVersion);
    m_clientData->AddChild(L"installdate", FormatNewsfeedLocalDate(client->FindChild(L"date")->GetValueInt64()));
    m_clientData->AddChild(L"tags", m_environment.tags);
    // Local dates rather than seconds: two runs with last-use times on the same day give the same
    // text and so the same hash.
    m_clientData->AddChild(L"lastusedate", FormatNewsfeedLocalDate(client->FindChild(L"lastdate")->GetValueInt64()));
    // Covers the whole record, so a change of language, program version, Windows version, tags or
    // either date makes a stored message stop matching.
    m_clientDataHash = GetTextMD5(m_clientData->ToXML(CString(), true));
    m_clientDataPrepared = true;
}

// Runs the checks in turn and keeps the first failure. A message that fails one is removed from
// the store, and the destructor makes that lasting. A message that ParseItem refuses or whose kind
// is excluded stays stored, although the result is false too; in the excluded case the item has
// already been filled.
bool CNewsfeedStore::GetCurrentItem(NewsfeedItem& item, int excludedKind)
{
    SimpleXMLElement* message = m_store->FindChild(kNewsfeed);
    bool current = message && IsValidItem(message);
    if (current)
    {
        SimpleXMLElement* active = m_store->FindChild(kActive);
        // Found by the uncut id although ChooseMessage stores cut ones: FetchNews stores a message
        // only after ParseItem accepted its id, and such an id is not changed by cutting.
        SimpleXMLElement* flag = active ? active->FindChild(ChildText(message, L"id")) : nullptr;
        current = flag && flag->GetValue() == CString(L"1");
    }
    if (current)
    {
        PrepareClientData();
        SimpleXMLElement* hash = message->FindChild(kClientDataHash);
        // The hash was added to the message by FetchNews; a message without one is dropped.
        current = m_clientDataPrepared && hash && hash->GetValue() == m_clientDataHash;
    }
    LONGLONG end = 0;
    // The message holds through 23:59:59 local time of its end date, measured against the time the
    // store was opened.
    if (current)
        current = NewsfeedEndOfDay(ChildText(message, L"enddate"), end) && end >= m_now;
    if (!current)
    {
        m_store->RemoveChild(kNewsfeed);
        return false;
    }
    if (!ParseItem(message, item))
        return false;
    return excludedKind == kNewsfeedNoExcludedKind || item.kind != excludedKind;
}

// Fills the item from the message and refuses the whole message when an id, link, image address or
// command fails its check. After a false result the item may be partly filled and must not be
// used.
bool CNewsfeedStore::ParseItem(SimpleXMLElement* element, NewsfeedItem& item)
{
    if (!element || !IsValidItem(element))
        return false;
    item = NewsfeedItem();
    item.id = ChildText(element, L"id");
    // Needed before LoadImage, which builds a file name from the id.
    if (!IsSafeNewsfeedId(item.id))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"NEWSFEED refused id %ls", item.id.GetString());
        return false;
    }
    item.title = ChildText(element, L"title");
    item.nid = ChildText(element, L"nid");

    SimpleXMLElement* linkOnly = element->FindChild(L"URLonly");
    // URLonly wins: with it the image address, the url and the command are not looked at.
    SimpleXMLElement* imageUrl = linkOnly ? nullptr : element->FindChild(L"imageUrl");
    item.kind = linkOnly ? kNewsfeedKindLinkOnly : imageUrl ? kNewsfeedKindImage : kNewsfeedKindText;
    if (linkOnly)
    {
        item.link = linkOnly->GetValue();
        // A link-only message must have a valid link; for the other kinds an empty one is accepted
        // below.
        if (!IsSafeNewsfeedLink(item.link))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"NEWSFEED refused link %ls", item.link.GetString());
            return false;
        }
    }
    if (imageUrl && !IsSafeNewsfeedLink(imageUrl->GetValue()))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"NEWSFEED refused image %ls", imageUrl->GetValue().GetString());
        return false;
    }

    item.text = ChildText(element, L"text");
    item.buttonText = ChildText(element, L"btntext");
    if (!linkOnly)
    {
        item.link = ChildText(element, L"url");
        if (!item.link.IsEmpty() && !IsSafeNewsfeedLink(item.link))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"NEWSFEED refused link %ls", item.link.GetString());
            return false;
        }
        if (SimpleXMLElement* command = element->FindChild(L"command"))
        {
            item.hasCommand = true;
            // A command that cannot be turned into a command line refuses the message, not just
            // its button.
            if (!MakeNewsfeedCommand(command->GetValue(), item.command))
            {
                CrashHandlerTraceW(TraceLevel::kError, L"NEWSFEED refused command %ls",
                                   command->GetValue().GetString());
                return false;
            }
        }
    }
    SimpleXMLElement* dontPopup = element->FindChild(L"dontpopup");
    item.dontPopup = dontPopup && dontPopup->GetValue() == CString(L"1");
    item.tags = ChildText(element, L"tags");
    // A missing or malformed colour refuses nothing: the flag stays false and the colour keeps its
    // default.
    item.foregroundSet = ParseNewsfeedColour(ChildText(element, L"colorfg"), item.foreground);
    item.backgroundSet = ParseNewsfeedColour(ChildText(element, L"colorbg"), item.background);
    // The download comes last: a message refused for its text costs no traffic.
    return !imageUrl || LoadImage(imageUrl, item.id, item);
}

// Uses the file named after the id when there is one and downloads it otherwise, so a new picture
// under a known id is not fetched while the old file exists. The id must have passed
// IsSafeNewsfeedId.
bool CNewsfeedStore::LoadImage(SimpleXMLElement* imageUrl, const CString& id, NewsfeedItem& item)
{
    // Stays in scope to the end, so the download, the decoding and the removal of a bad file all
    // happen while the folder is held.
    FolderBelow held;
    if (m_folder.IsEmpty() || !HoldNewsFolder(m_folder, held, false))
        return false;
    CString path((std::wstring(m_folder.GetPath()) + id.GetString() + kImageExtension).c_str());
    const CString url = imageUrl->GetValue();
    if (!KvOSAL::IsExistingFile(path.GetString()) &&
        !m_http.DownloadToFile(url, path, nullptr, m_environment.downloadPort))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"NEWSFEED Error Download %ls", url.GetString());
        return false;
    }
    auto image = std::make_shared<CZoImage>();
    if (!image->LoadFromFile(path))
    {
        // A cached file that is no picture would be taken again on every
        // query; without it the next query downloads afresh.
        CrashHandlerTraceW(TraceLevel::kError, L"NEWSFEED image %ls does not decode; removed", path.GetString());
        if (!DeleteFileW(path.GetString()))
            CrashHandlerTraceW(TraceLevel::kWarning, L"NEWSFEED %ls not removed (%lu)", path.GetString(),
                               GetLastError());
        return false;
    }
    item.image = std::move(image);
    return true;
}

// Version, Windows version and tags may be empty; the five fields named here may not. The dates
// are empty when the stored seconds could not be converted.
bool CNewsfeedStore::IsClientRequestComplete()
{
    if (!m_clientDataPrepared)
        return false;
    for (const wchar_t* name : {L"id", L"installdate", L"lang", L"langos", L"lastusedate"})
        if (ChildText(m_clientData.get(), name).IsEmpty())
            return false;
    return true;
}

// Adds the client id, and the tags when there are any. FetchNews does this before the message is
// stored, so GetCurrentItem hands out the finished link and must not add them again. Without a
// client record the link is unchanged.
bool CNewsfeedStore::AppendClientId(CString& url)
{
    SimpleXMLElement* client = m_store->FindChild(kClient);
    if (!client)
        return false;
    // A link that already has "?x=1" continues with "&ClientId=", one without a query starts it
    // with "?ClientId=".
    url += wcschr(url.GetString(), L'?') ? L"&" : L"?";
    // Encoded like every value of a URL: a stored text with a blank or "&" must not break the link.
    url += L"ClientId=";
    url += UrlEncodeComponent(ChildText(client, L"id").GetString()).c_str();
    if (!m_environment.tags.IsEmpty())
    {
        url += L"&phash=";
        url += UrlEncodeComponent(m_environment.tags.GetString()).c_str();
    }
    return true;
}

// Records the id under "old", where ChooseMessage looks for it. Both cut the id in the same way,
// so the names match. The mark reaches the disk when the store is saved.
bool CNewsfeedStore::MarkShown(const NewsfeedItem& item)
{
    const CString id = CutNewsfeedId(item.id);
    if (id.IsEmpty())
        return false;
    SimpleXMLElement* old = m_store->FindChild(kOld);
    if (!old)
        old = m_store->AddChild(kOld, L"");
    if (!old)
        return false;
    old->AddChild(id, 1, true);
    return true;
}

bool CNewsfeedStore::IsValidAnswerItem(SimpleXMLElement* element)
{
    if (IsValidItem(element))
        return true;
    // IsValidItem logs a missing child itself; a date of the wrong length
    // (written without leading zeros) is logged here.
    if (element && element->FindChild(L"id") && element->FindChild(L"title") && element->FindChild(L"enddate"))
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR ## NEWSFEED - invalid: %ls",
                           element->ToXML(L"\t", true).GetString());
    return false;
}

// Rebuilds the "active" list from the answer and returns a message not yet shown. The result
// points into the answer, which must outlive its use; null means there is nothing new.
SimpleXMLElement* CNewsfeedStore::ChooseMessage(SimpleXMLElement& answer)
{
    SimpleXMLElement* old = m_store->FindChild(kOld);
    SimpleXMLElement* active = m_store->FindChild(kActive);
    if (!active)
        active = m_store->AddChild(kActive, L"");
    // Starting from an empty list makes a message the service no longer sends lose its flag, and
    // GetCurrentItem then drops it.
    active->Clear();
    SimpleXMLElement* candidate = nullptr;
    for (size_t index = 0; index < answer.GetChildCount(); ++index)
    {
        SimpleXMLElement* message = answer.GetChild(index);
        if (!IsValidAnswerItem(message))
            continue;
        // The id names elements of data.xml: only a plain word of bounded length does.
        const CString id = CutNewsfeedId(ChildText(message, L"id"));
        if (id.IsEmpty())
        {
            CrashHandlerTraceW(TraceLevel::kError, L"ERROR ## NEWSFEED - refused id: %ls",
                               ChildText(message, L"id").GetString());
            continue;
        }
        SimpleXMLElement* shown = old ? old->FindChild(id) : nullptr;
        // A later message replaces an earlier one: with a, b and c in the answer and c already
        // shown, b is returned.
        if (!shown || shown->GetValue() != CString(L"1"))
            candidate = message;
        // Messages already shown are flagged too, so a stored one can still be served by
        // GetCurrentItem.
        active->AddChild(id, 1, true);
    }
    return candidate;
}

// Asks the service when a day has passed and returns true when the caller should show the item. It
// does not mark that item as shown; until MarkShown is called, the message can be chosen again by
// the next fetch.
bool CNewsfeedStore::FetchNews(NewsfeedItem& item)
{
    const LONGLONG lastCheck = m_environment.readLastCheck ? m_environment.readLastCheck() : 0;
    // Whole 24-hour spans, not calendar days: 86399 seconds divide to 0 and wait, 86400 give 1 and
    // go on. A recorded time in the future waits as well.
    if ((m_now - lastCheck) / kSecondsPerDay < 1)
        return false;
    // Advanced before the request: whatever follows, one request a day at most.
    if (m_environment.writeLastCheck)
        m_environment.writeLastCheck(m_now);

    // Must come before the request and before the hash is attached to the message below.
    PrepareClientData();
    if (!IsClientRequestComplete())
        return false;
    if (m_environment.serviceUrl.IsEmpty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR ## NEWSFEED - No URL found");
        return false;
    }
    CrashHandlerTraceW(TraceLevel::kVerbose, L"NEWSFEED ## Send: %ls", m_clientData->ToXML(L"\t", true).GetString());
    INTERNET_PORT port = 0;
    // PostXML takes the port as an argument of its own, so it is split off the address here.
    const CString url = SplitUrlPort(m_environment.serviceUrl, port);
    CZoSimpleXMLHTTPComunicator http;
    const std::unique_ptr<SimpleXMLElement> answer = http.PostXML(url, m_clientData.get(), port, CString(), 0);
    // Text that is no XML leaves an unnamed element: no answer, as a failed call.
    if (!answer || http.GetState() != 0 ||
        (answer->GetName() == CString(kUnparsedName) && answer->GetChildCount() == 0))
    {
        // Without a network (or with the service out of reach) there is simply no news today.
        const int state = http.GetState();
        const bool unreachable =
            state == CZoHTTPComunicator::kStateNoConnection || state == CZoHTTPComunicator::kStateOffline;
        CrashHandlerTraceW(unreachable ? TraceLevel::kWarning : TraceLevel::kError,
                           unreachable ? L"NEWSFEED ## the news service cannot be reached (%d, system code %d)"
                                       : L"ERROR ## NEWSFEED - Error connect %d (system code %d)",
                           state, static_cast<int>(http.GetErrorCode()));
        return false;
    }
    // Returns before ChooseMessage, so an empty answer leaves the active list and the stored
    // message as they are.
    if (answer->GetChildCount() == 0)
    {
        CrashHandlerTraceW(TraceLevel::kVerbose, L"NEWSFEED ## No newsfeed");
        return false;
    }
    CrashHandlerTraceW(TraceLevel::kVerbose, L"NEWSFEED ## Found newsfeed %ls", answer->ToXML(L"\t", true).GetString());

    // Even when nothing is chosen, the active list has been brought up to date.
    SimpleXMLElement* chosen = ChooseMessage(*answer);
    if (!chosen)
        return false;
    // A copy, because the link, the name and the hash are changed before the message is stored.
    SimpleXMLElement message(*chosen);
    if (SimpleXMLElement* link = message.FindChild(L"url"))
    {
        CString withClient = link->GetValue();
        if (AppendClientId(withClient))
            link->SetValue(withClient);
    }
    // The name GetCurrentItem looks for; the hash lets it check that the client data is still the
    // same.
    message.SetName(kNewsfeed);
    message.AddChild(kClientDataHash, m_clientDataHash, true);

    // Converted before storing, so a refused message does not replace the one already in the
    // store.
    const bool converted = ParseItem(&message, item);
    if (!converted)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"NEWSFEED ### ERROR converting: %ls",
                           message.ToXML(L"\t", true).GetString());
        return false;
    }
    // A message with a command is offered through this call alone and is not stored for
    // GetCurrentItem.
    if (!item.hasCommand)
    {
        // The earlier message goes first, as the store holds one current message under this name.
        m_store->RemoveChild(kNewsfeed);
        m_store->AddChildCopy(message);
    }
    // Marked as shown at once and not reported to the caller; if it was stored above,
    // GetCurrentItem can still return it.
    if (item.dontPopup)
    {
        (void)MarkShown(item);
        return false;
    }
    return true;
}
