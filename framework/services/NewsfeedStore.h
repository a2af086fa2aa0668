#pragma once
// CNewsfeedStore: the main program's side of the news feed file
// <user content folder>\newsfeed\data.xml that the tray program fills with
// the current message. The dashboard uses one store per query:
//
//   CNewsfeedStore store;                        opens or creates the file
//   NewsfeedItem item;
//   if (store.GetCurrentItem(item, kNewsfeedNoExcludedKind)) { ... show ... }
//   store.UpdateLastUseDate();
//   (destruction writes the file back whole)
//
// A message is current while its id is active, its end day has not passed and
// it was fetched for the client data this program sends (the same element the
// tray sends, compared by its MD5); any other message is dropped from the file.
//
// The tray's side, at most once a day:
//
//   CNewsfeedStore store;
//   NewsfeedItem item;
//   if (store.FetchNews(item) && cockpitShowed(item))
//       store.MarkShown(item);               // never chosen again
//   (destruction writes the file back whole)
#include "framework/services/NewsfeedItem.h"

#include "foundation/paths/KvPath.h"
#include "foundation/web/ZoHTTPComunicator.h"
#include "foundation/xml/SimpleXMLElement.h"

#include <functional>
#include <memory>

// What the store takes from the machine; tests give fixed values.
struct NewsfeedEnvironment
{
    KvOSAL::KvPath folder; // the news folder, with a trailing backslash
    LONGLONG now = 0;      // seconds since 1970
    CString clientId;
    LONGLONG installTime = 0; // 0 or less: now
    CString language;         // [install] language
    CString userLanguage;
    CString version;
    CString windowsVersion;
    CString tags; // [install] phash
    INTERNET_PORT downloadPort = 0;
    // The news service (install.cfg [web] newsfeedURL); a port in the URL is used.
    CString serviceUrl;
    // LAST_NEWSFEED_CHECK of the settings key, seconds since 1970.
    std::function<LONGLONG()> readLastCheck;
    std::function<void(LONGLONG)> writeLastCheck;
    // Runs on the bytes of the written and checked temporary file just before
    // it replaces data.xml; false stops the save there (tests: a save cut short).
    std::function<bool(const std::string& written)> beforeReplace;
};

// The news service's address: install.cfg [web] newsfeedURL, else the built-in one.
[[nodiscard]] CString NewsfeedServiceUrl();

// The running program's values: the folder "newsfeed" below [install]
// UserContentPath (relative to the program folder; the temporary folder when
// none), the client identity, INSTALLTIMESTAMP_UTC of the settings key.
NewsfeedEnvironment GetNewsfeedEnvironment();

class CNewsfeedStore
{
  public:
    static constexpr wchar_t kFileName[] = L"data.xml";
    static constexpr wchar_t kRootName[] = L"norvinewsfeed";

    CNewsfeedStore();
    explicit CNewsfeedStore(const NewsfeedEnvironment& environment);
    ~CNewsfeedStore();
    CNewsfeedStore(const CNewsfeedStore&) = delete;
    CNewsfeedStore& operator=(const CNewsfeedStore&) = delete;

    // The current message, unless its kind is the excluded one (-1: none).
    [[nodiscard]] bool GetCurrentItem(NewsfeedItem& item, int excludedKind);
    void UpdateLastUseDate();
    // Fills the item from an item element; downloads a missing image.
    [[nodiscard]] bool ParseItem(SimpleXMLElement* element, NewsfeedItem& item);
    [[nodiscard]] bool IsValidItem(SimpleXMLElement* element);
    void PrepareClientData();
    void UpdateClientRequest() { PrepareClientData(); }
    // The request element has id, installdate, lang, langos and lastusedate.
    [[nodiscard]] bool IsClientRequestComplete();

    // Asks the news service, at most once a day, and picks the last valid
    // message of the answer not shown yet; true when it should be shown now.
    // A message without a command is kept as "newsfeed" for the dashboard; a
    // do-not-pop-up one is marked shown at once and gives false.
    [[nodiscard]] bool FetchNews(NewsfeedItem& item);
    // Appends "?" (or "&") "ClientId=<id>" and, with a product hash, "&phash=<hash>".
    [[nodiscard]] bool AppendClientId(CString& url);
    // Records the message's id under "old" with the value 1.
    [[nodiscard]] bool MarkShown(const NewsfeedItem& item);

    const SimpleXMLElement& GetClientData() const { return *m_clientData; }
    const CString& GetClientDataHash() const { return m_clientDataHash; }
    const KvOSAL::KvPath& GetFile() const { return m_file; }

  private:
    void Open();
    // Valid as IsValidItem says, and logged when only the end date's length is wrong.
    [[nodiscard]] bool IsValidAnswerItem(SimpleXMLElement* element);
    // The message chosen from the answer, marked active with the others; null when none.
    [[nodiscard]] SimpleXMLElement* ChooseMessage(SimpleXMLElement& answer);
    void MakeFreshStore();
    // Writes the store through a temporary file that must read back as a store first.
    [[nodiscard]] bool Save();
    [[nodiscard]] bool LoadImage(SimpleXMLElement* element, const CString& id, NewsfeedItem& item);

    bool m_clientDataPrepared = false;
    CZoHTTPComunicator m_http;
    std::unique_ptr<SimpleXMLElement> m_clientData;
    KvOSAL::KvPath m_folder;
    std::unique_ptr<SimpleXMLElement> m_store;
    CString m_clientDataHash;
    KvOSAL::KvPath m_file;
    LONGLONG m_now = 0;
    NewsfeedEnvironment m_environment;
};
