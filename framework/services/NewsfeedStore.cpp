#include "framework/services/NewsfeedStore.h"

#include "foundation/files/KvFileSystemItem.h"
#include "foundation/identity/ComputerIdentity.h"
#include "foundation/identity/Md5.h"
#include "foundation/paths/FileExistence.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/registry/RegistrySettings.h"
#include "foundation/system/FileVersionInfo.h"
#include "foundation/system/SystemInfo.h"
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

std::wstring WithBackslash(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

CString ChildText(SimpleXMLElement* element, const wchar_t* name)
{
    SimpleXMLElement* child = element->FindChild(name);
    return child ? child->GetValue() : CString();
}

bool HasCompleteClientRecord(SimpleXMLElement& store)
{
    SimpleXMLElement* client = store.FindChild(kClient);
    return client && client->FindChild(L"id") && client->FindChild(L"date") && client->FindChild(L"lastdate");
}
} // namespace

NewsfeedEnvironment GetNewsfeedEnvironment()
{
    NewsfeedEnvironment environment;
    environment.now = _time64(nullptr);
    std::wstring folder = ReadInstallCfgString(L"install", L"UserContentPath").GetString();
    if (folder.empty())
    {
        wchar_t temporary[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
        folder.assign(temporary, length <= MAX_PATH ? length : 0);
    }
    else if (KvOSAL::KvPath(folder.c_str()).GetKind() == KvOSAL::KvPathKind::Relative)
        folder = KvOSAL::KvPath(KvOSAL::KvFolderId::ProgramFolder).GetPath() + folder;
    environment.folder = KvOSAL::KvPath((WithBackslash(folder) + kFolderName).c_str());
    environment.clientId = GetClientIdent(CString());
    CRegistrySettings settings;
    environment.installTime = settings.ReadInt64(kInstallTimeValue, 0);
    environment.language = GetInstallationLanguage().GetString();
    environment.userLanguage = GetUserLanguageCode().GetString();
    environment.version = GetHostProductVersion();
    environment.windowsVersion = GetWindowsVersionText();
    environment.tags = ReadInstallCfgString(L"install", L"phash").GetString();
    return environment;
}

CNewsfeedStore::CNewsfeedStore() : CNewsfeedStore(GetNewsfeedEnvironment()) {}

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
    if (!m_file.IsEmpty() && !m_store->SaveToFile(m_file.GetPath()))
        CrashHandlerTraceW(TraceLevel::kWarning, L"NEWSFEED store not written to %ls", m_file.GetPath());
}

void CNewsfeedStore::Open()
{
    m_folder = m_environment.folder;
    if (m_folder.IsEmpty())
        return;
    if (!KvOSAL::IsExistingFolder(m_folder.GetPath()))
        (void)KvOSAL::KvFileSystemItem::CreateDirectoryTree(m_folder);
    m_file = KvOSAL::KvPath((std::wstring(m_folder.GetPath()) + kFileName).c_str());
    if (!m_store->LoadFromFile(m_file.GetPath()) || !HasCompleteClientRecord(*m_store))
        MakeFreshStore();
}

void CNewsfeedStore::MakeFreshStore()
{
    m_store = std::make_unique<SimpleXMLElement>(CString(kRootName), CString());
    SimpleXMLElement* client = m_store->AddChild(kClient, L"");
    client->AddChild(L"id", m_environment.clientId);
    client->AddChild(L"date", m_environment.installTime > 0 ? m_environment.installTime : m_now);
    client->AddChild(L"lastdate", m_now);
}

void CNewsfeedStore::UpdateLastUseDate()
{
    SimpleXMLElement* client = m_store->FindChild(kClient);
    if (client)
        client->AddChild(L"lastdate", m_now, true);
}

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
    m_clientData->AddChild(L"lastusedate", FormatNewsfeedLocalDate(client->FindChild(L"lastdate")->GetValueInt64()));
    m_clientDataHash = GetTextMD5(m_clientData->ToXML(CString(), true));
    m_clientDataPrepared = true;
}

bool CNewsfeedStore::GetCurrentItem(NewsfeedItem& item, int excludedKind)
{
    SimpleXMLElement* message = m_store->FindChild(kNewsfeed);
    bool current = message && IsValidItem(message);
    if (current)
    {
        SimpleXMLElement* active = m_store->FindChild(kActive);
        SimpleXMLElement* flag = active ? active->FindChild(ChildText(message, L"id")) : nullptr;
        current = flag && flag->GetValue() == CString(L"1");
    }
    if (current)
    {
        PrepareClientData();
        SimpleXMLElement* hash = message->FindChild(kClientDataHash);
        current = m_clientDataPrepared && hash && hash->GetValue() == m_clientDataHash;
    }
    LONGLONG end = 0;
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

bool CNewsfeedStore::ParseItem(SimpleXMLElement* element, NewsfeedItem& item)
{
    if (!element || !IsValidItem(element))
        return false;
    item = NewsfeedItem();
    item.id = ChildText(element, L"id");
    if (!IsSafeNewsfeedId(item.id))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"NEWSFEED refused id %ls", item.id.GetString());
        return false;
    }
    item.title = ChildText(element, L"title");
    item.nid = ChildText(element, L"nid");

    SimpleXMLElement* linkOnly = element->FindChild(L"URLonly");
    SimpleXMLElement* imageUrl = linkOnly ? nullptr : element->FindChild(L"imageUrl");
    item.kind = linkOnly ? kNewsfeedKindLinkOnly : imageUrl ? kNewsfeedKindImage : kNewsfeedKindText;
    if (linkOnly)
    {
        item.link = linkOnly->GetValue();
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
    item.foregroundSet = ParseNewsfeedColour(ChildText(element, L"colorfg"), item.foreground);
    item.backgroundSet = ParseNewsfeedColour(ChildText(element, L"colorbg"), item.background);
    // The download comes last: a message refused for its text costs no traffic.
    return !imageUrl || LoadImage(imageUrl, item.id, item);
}

bool CNewsfeedStore::LoadImage(SimpleXMLElement* imageUrl, const CString& id, NewsfeedItem& item)
{
    if (m_folder.IsEmpty())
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
