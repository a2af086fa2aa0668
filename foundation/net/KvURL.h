#pragma once
// KvURL: one URL held both as its whole text and as parts, kept in step:
// setting the text parses it, setting a part composes the text again.
//
//   KvURL url(L"http://user:pw@www.example.com:8080/a/b?x=1&y=2#top");
//   url.GetPort();                        // 8080
//   url.SetQueryParam(L"z", L"3");        // the text is composed again
//   url.EscapeQueryAndFragment();         // the system's URL escaping of the parameters and the fragment
//
// Query parameters are kept ordered by name (code unit by code unit), one
// value per name: the first value given for a name wins.
#include "foundation/paths/KvPath.h"
#include "foundation/text/KvString.h"

#include <map>

enum class KvUrlScheme : int
{
    Unrecognised = 0,
    About = 1,
    File = 2,
    Http = 3,
    Https = 4,
    Javascript = 5,
};

// Parts the escaping operations convert.
enum class KvUrlPart : int
{
    Whole = 1, // kept for the interface: the text is composed from the parts again
    QueryParams = 2,
    Fragment = 3,
};

class KvURL
{
  public:
    using QueryParams = std::map<KvString, KvString, KvStringLess>;

    KvURL() = default;
    explicit KvURL(const KvOSAL::KvPath& path) { SetFromPath(path); }
    explicit KvURL(const KvString& text) { SetUrl(text); }
    explicit KvURL(const wchar_t* text) { SetUrl(KvString(text)); }
    KvURL(const KvURL&) = default;
    KvURL& operator=(const KvURL&) = default;
    virtual ~KvURL() = default;

    void SetUrl(const KvString& text);
    const KvString& GetUrl() const { return m_url; }
    // A file URL of a local path (three slashes) or a UNC path (two slashes and the server).
    void SetFromPath(const KvOSAL::KvPath& path);
    // The local or UNC path of a file URL; false (path untouched) for another
    // scheme or an empty path part.
    bool ToPath(KvOSAL::KvPath& path, bool unescape) const;
    void Clear() { SetUrl(KvString()); }
    bool IsEmpty() const { return m_url.IsEmpty(); }

    bool operator==(const KvURL& other) const { return m_url == other.m_url; }
    bool operator==(const wchar_t* other) const { return m_url == other; }

    KvUrlScheme GetScheme() const { return m_scheme; }
    KvString GetUserName() const { return m_userName; }
    KvString GetPassword() const { return m_password; }
    KvString GetSubDomain() const { return m_subDomain; }
    KvString GetDomain() const { return m_domain; }
    KvString GetTopLevelDomain() const { return m_topLevelDomain; }
    unsigned short GetPort() const { return m_port; }
    KvString GetUrlPath() const { return m_path; }
    KvString GetFragment() const { return m_fragment; }
    // Sub-domain part, then the domain part and the top-level domain, each after a dot when not empty.
    KvString GetHost() const;

    void SetScheme(KvUrlScheme scheme);
    void SetUserName(const KvString& name);
    void SetPassword(const KvString& password);
    void SetSubDomain(const KvString& part);
    void SetDomain(const KvString& part);
    void SetTopLevelDomain(const KvString& part);
    void SetPort(unsigned short port);
    void SetUrlPath(const KvString& path);
    void SetFragment(const KvString& fragment);

    // Inserts the pair when the name is new; an existing name keeps its value.
    void SetQueryParam(const KvString& name, const KvString& value);
    size_t GetQueryParamCount() const { return m_query.size(); }
    // The pair at index in name order; nothing past the end.
    void GetQueryParam(size_t index, KvString& name, KvString& value) const;

    void Escape(KvUrlPart part) { ConvertParts(part, true); }
    void Unescape(KvUrlPart part) { ConvertParts(part, false); }
    void EscapeQueryAndFragment();
    void UnescapeQueryAndFragment();
    void ConvertParts(KvUrlPart part, bool escape);

    static KvUrlScheme SchemeFromName(const KvString& text);
    // Empty for values outside About..Javascript.
    static KvString SchemeName(KvUrlScheme scheme);
    // The scheme whose name the text begins with (case matters), "https" tried before "http".
    KvUrlScheme SchemeFromText() const;

  private:
    void Parse();
    void Compose();
    void ParseHost(const KvString& host);
    void ParseQuery(const KvString& query);

    QueryParams m_query;
    KvUrlScheme m_scheme = KvUrlScheme::Unrecognised;
    KvString m_subDomain;
    KvString m_domain;
    KvString m_fragment;
    KvString m_password;
    KvString m_path;
    KvString m_topLevelDomain;
    KvString m_userName;
    KvString m_url;
    unsigned short m_port = 0;
};
