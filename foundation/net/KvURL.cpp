/*
 * Holds a URL twice, as text in m_url and as separate parts, and keeps the two in step. SetUrl
 * stores a text and lets Parse split it; the part setters and ConvertParts go the other way,
 * changing a part and letting Compose rebuild the text. Parse cuts pieces off the front in the
 * order scheme, user info, host, port, path, query, fragment, and Compose writes them back in that
 * order. SetFromPath and ToPath translate between Windows paths and file URLs on top of this.
 */
#include "foundation/net/KvURL.h"

#include "foundation/net/UrlEscape.h"

#include <shlwapi.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace
{
constexpr wchar_t kSchemeSeparator[] = L"://";

// The smaller of two found positions; -1 when neither was found.
int FirstFound(int a, int b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return std::min(a, b);
}
} // namespace

KvUrlScheme KvURL::SchemeFromName(const KvString& text)
{
    KvString name = text;
    name.TrimEndChars(L":/");
    static constexpr KvUrlScheme kByCollation[] = {KvUrlScheme::Javascript, KvUrlScheme::Https, KvUrlScheme::Http,
                                                   KvUrlScheme::File, KvUrlScheme::About};
    for (KvUrlScheme scheme : kByCollation)
        if (name.CollateNoCase(SchemeName(scheme).GetString()) == 0)
            return scheme;
    return KvUrlScheme::Unrecognised;
}

KvString KvURL::SchemeName(KvUrlScheme scheme)
{
    switch (scheme)
    {
    case KvUrlScheme::About:
        return L"about";
    case KvUrlScheme::File:
        return L"file";
    case KvUrlScheme::Http:
        return L"http";
    case KvUrlScheme::Https:
        return L"https";
    case KvUrlScheme::Javascript:
        return L"javascript";
    default:
        return {};
    }
}

// Looks at the start of m_url, not at m_scheme. For "about:blank" Parse finds no "://" and leaves
// m_scheme unrecognised, while this still answers About.
KvUrlScheme KvURL::SchemeFromText() const
{
    // "http" is a prefix of "https", so the longer name is tried first.
    static constexpr KvUrlScheme kOrder[] = {KvUrlScheme::About, KvUrlScheme::File, KvUrlScheme::Https,
                                             KvUrlScheme::Http, KvUrlScheme::Javascript};
    for (KvUrlScheme scheme : kOrder)
        if (m_url.Find(SchemeName(scheme).GetString()) == 0)
            return scheme;
    return KvUrlScheme::Unrecognised;
}

void KvURL::SetUrl(const KvString& text)
{
    m_url = text;
    Parse();
}

void KvURL::Parse()
{
    // Parts are emptied first, so that the early returns below leave nothing of an earlier URL
    // behind.
    m_query.clear();
    m_scheme = KvUrlScheme::Unrecognised;
    m_subDomain.Empty();
    m_domain.Empty();
    m_fragment.Empty();
    m_password.Empty();
    m_path.Empty();
    m_topLevelDomain.Empty();
    m_userName.Empty();
    m_port = 0;

    const int separator = m_url.Find(kSchemeSeparator);
    if (separator < 0)
        return;
    m_scheme = SchemeFromName(m_url.Left(separator));
    KvString rest = m_url.MidToEnd(separator + static_cast<int>(wcslen(kSchemeSeparator)));

    // User info has to go before the host is sought, because the colon in "name:password@" would
    // otherwise be taken for the end of the host.
    const int at = rest.Find(L'@');
    if (at >= 0)
    {
        const KvString userInfo = rest.Left(at);
        rest = rest.MidToEnd(at + 1);
        const int colon = userInfo.Find(L':');
        if (colon >= 0)
        {
            m_userName = userInfo.Left(colon);
            m_password = userInfo.MidToEnd(colon + 1);
        }
        else
        {
            m_userName = userInfo;
        }
    }

    // The host ends at the port's colon or the path's slash, whichever comes first. That character
    // stays at the front of rest, where the next steps expect it.
    const int hostEnd = FirstFound(rest.Find(L'/'), rest.Find(L':'));
    if (hostEnd < 0)
    {
        ParseHost(rest);
    }
    else
    {
        ParseHost(rest.Left(hostEnd));
        rest = rest.MidToEnd(hostEnd);
    }

    const int portSlash = rest.Find(L'/');
    // The colon may belong to the path. With "/C:/a" left from a file URL, the slash is at 0, so
    // the port text is empty, m_port becomes 0 and rest stays whole.
    if (rest.Find(L':') >= 0 && portSlash >= 0)
    {
        KvString port = rest.Left(portSlash);
        port.TrimStartChar(L':');
        m_port = static_cast<unsigned short>(wcstoul(port.GetString(), nullptr, 10));
        rest = rest.MidToEnd(portSlash);
    }

    if (rest.Find(L'/') >= 0)
    {
        const int pathEnd = FirstFound(rest.Find(L'?'), rest.Find(L'#'));
        if (pathEnd < 0)
        {
            rest.TrimStartChar(L'/');
            m_path = rest;
            return;
        }
        // The path is kept without its leading slash: for "/a/b?x=1" pathEnd is 4, so 3 characters
        // from position 1 give "a/b".
        m_path = rest.Mid(1, pathEnd - 1);
        rest = rest.MidToEnd(pathEnd);
    }

    const int hash = rest.Find(L'#');
    // The query stops before the fragment. For "?x=1#top" the hash is at 4, so 4 - 0 - 1 = 3
    // characters give "x=1" and "#top" is left for the last step.
    const int queryEnd = hash >= 0 ? hash : rest.GetLength();
    const int question = rest.Find(L'?');
    if (question >= 0)
    {
        ParseQuery(rest.Mid(question + 1, queryEnd - question - 1));
        rest = rest.MidToEnd(queryEnd);
    }

    if (rest.GetAt(0) == L'#')
        m_fragment = rest.MidToEnd(1);
}

// Splits from the right: "a.b.c.d" gives top level "d", domain "c" and subdomain "a.b". With one
// dot the domain stays empty, and a name without dots goes whole into m_subDomain, which lets
// GetHost join the same text again.
void KvURL::ParseHost(const KvString& host)
{
    const int lastDot = host.ReverseFind(L'.');
    if (lastDot < 0)
    {
        m_subDomain = host;
        return;
    }
    m_topLevelDomain = host.MidToEnd(lastDot + 1);
    const KvString left = host.Left(lastDot);
    const int domainDot = left.ReverseFind(L'.');
    if (domainDot < 0)
    {
        m_subDomain = left;
        return;
    }
    m_domain = left.MidToEnd(domainDot + 1);
    m_subDomain = left.Left(domainDot);
}

void KvURL::ParseQuery(const KvString& query)
{
    std::vector<KvString> pieces;
    query.Tokenize(L"&", pieces);
    for (const KvString& piece : pieces)
    {
        // Cut at the first "=", so "a=b=c" gives the value "b=c". A piece without "=" gets no
        // entry and is therefore absent from the text after the next Compose.
        const int equals = piece.Find(L'=');
        if (equals >= 0)
            m_query.emplace(piece.Left(equals), piece.MidToEnd(equals + 1));
    }
}

// Replaces m_url with what the parts hold, adding the separators that Parse removed. Empty parts
// and port 0 bring no separator of their own, so an empty path writes no "/" either.
void KvURL::Compose()
{
    KvString url = SchemeName(m_scheme) + kSchemeSeparator;
    url += m_userName;
    if (!m_password.IsEmpty())
        url += L":" + m_password;
    if (!m_userName.IsEmpty() || !m_password.IsEmpty())
        url += L'@';
    url += GetHost();
    if (m_port != 0)
    {
        KvString port;
        port.Format(L":%u", static_cast<unsigned>(m_port));
        url += port;
    }
    if (!m_path.IsEmpty())
        url += L"/" + m_path;
    bool first = true;
    for (const auto& [name, value] : m_query)
    {
        url += first ? L'?' : L'&';
        first = false;
        url += name + L"=" + value;
    }
    if (!m_fragment.IsEmpty())
        url += L"#" + m_fragment;
    m_url = url;
}

// Each dot is written together with the part after it, so a host held in m_subDomain alone comes
// back without one.
KvString KvURL::GetHost() const
{
    KvString host = m_subDomain;
    if (!m_domain.IsEmpty())
        host += L"." + m_domain;
    if (!m_topLevelDomain.IsEmpty())
        host += L"." + m_topLevelDomain;
    return host;
}

void KvURL::SetFromPath(const KvOSAL::KvPath& path)
{
    KvString text = path.GetPathString();
    const bool urlOrUnc = PathIsURLW(text.GetString()) || PathIsUNCW(text.GetString());
    // Without its leading backslashes "\\srv\share" ends up as "srv/share" behind "://", and Parse
    // takes "srv" as the host. A local path gets an extra "/" below instead, which makes the host
    // empty.
    if (urlOrUnc)
        text.TrimStartChar(L'\\');
    KvString escaped = UrlEscapeText(text);
    // The text is already escaped at this point, so the backslash is sought in the form that
    // escaping gives it.
    escaped.Replace(UrlEscapeText(L"\\").GetString(), L"/");
    SetUrl(SchemeName(KvUrlScheme::File) + kSchemeSeparator + (urlOrUnc ? L"" : L"/") + escaped);
}

// Reverses SetFromPath for file URLs; on false, path is left untouched.
bool KvURL::ToPath(KvOSAL::KvPath& path, bool unescape) const
{
    if (SchemeFromText() != KvUrlScheme::File || m_path.IsEmpty())
        return false;
    KvString local = unescape ? UrlUnescapeText(m_path) : m_path;
    local.Replace(L'/', L'\\');
    // A host turns the result into a UNC path: host "srv" with path "share/x" gives
    // "\\srv\share\x". Without a host the converted path stands alone.
    const KvString host = GetHost();
    if (!host.IsEmpty())
        local = L"\\\\" + host + L"\\" + local;
    path.SetPath(local);
    return true;
}

void KvURL::SetScheme(KvUrlScheme scheme)
{
    m_scheme = scheme;
    Compose();
}

void KvURL::SetUserName(const KvString& name)
{
    m_userName = name;
    Compose();
}

void KvURL::SetPassword(const KvString& password)
{
    m_password = password;
    Compose();
}

void KvURL::SetSubDomain(const KvString& part)
{
    m_subDomain = part;
    Compose();
}

void KvURL::SetDomain(const KvString& part)
{
    m_domain = part;
    Compose();
}

void KvURL::SetTopLevelDomain(const KvString& part)
{
    m_topLevelDomain = part;
    Compose();
}

void KvURL::SetPort(unsigned short port)
{
    // Setting 0 takes the port out of the text, as Compose skips it.
    m_port = port;
    Compose();
}

void KvURL::SetUrlPath(const KvString& path)
{
    // Expected without a leading slash, as Parse stores it; Compose adds one, so "/a" would come
    // out as "//a".
    m_path = path;
    Compose();
}

void KvURL::SetFragment(const KvString& fragment)
{
    m_fragment = fragment;
    Compose();
}

void KvURL::SetQueryParam(const KvString& name, const KvString& value)
{
    // The pair is stored as given; escaping happens when ConvertParts is called.
    m_query.emplace(name, value);
    Compose();
}

void KvURL::GetQueryParam(size_t index, KvString& name, KvString& value) const
{
    // An index past the end leaves name and value unchanged. Valid ones count in the order in
    // which Compose writes the parameters.
    if (index >= m_query.size())
        return;
    const auto entry = std::next(m_query.begin(), static_cast<std::ptrdiff_t>(index));
    name = entry->first;
    value = entry->second;
}

void KvURL::EscapeQueryAndFragment()
{
    ConvertParts(KvUrlPart::QueryParams, true);
    ConvertParts(KvUrlPart::Fragment, true);
}

void KvURL::UnescapeQueryAndFragment()
{
    ConvertParts(KvUrlPart::QueryParams, false);
    ConvertParts(KvUrlPart::Fragment, false);
}

void KvURL::ConvertParts(KvUrlPart part, bool escape)
{
    const auto convert = [escape](const KvString& text) {
        return escape ? UrlEscapeText(text) : UrlUnescapeText(text);
    };
    if (part == KvUrlPart::QueryParams)
    {
        // Names are converted along with values, so the entries are built anew and then replace
        // the old ones, rather than being changed during the walk.
        QueryParams converted;
        for (const auto& [name, value] : m_query)
        {
            KvString pair;
            pair.Format(L"%s=%s", name.GetString(), value.GetString());
            const KvString text = convert(pair);
            // Name and value were converted as one text, so the "=" between them is sought again
            // afterwards; a pair in which none is found is left out.
            const int equals = text.Find(L'=');
            if (equals >= 0)
                converted.emplace(text.Left(equals), text.MidToEnd(equals + 1));
        }
        m_query = std::move(converted);
    }
    else if (part == KvUrlPart::Fragment)
    {
        m_fragment = convert(m_fragment);
    }
    // The whole text is not converted on its own: the parts are the truth,
    // and escaping "://" and "/" would leave no URL to parse.
    Compose();
}
