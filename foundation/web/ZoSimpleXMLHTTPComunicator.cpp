#include "foundation/web/ZoSimpleXMLHTTPComunicator.h"

#include "outside/crashhandler/include/CrashHandler.h"

namespace
{
// An answer the reader is not given: a web service or a cache file can hold anything.
bool Oversized(const CString& answer, const CString& url)
{
    if (answer.GetLength() <= CZoSimpleXMLHTTPComunicator::kMaxAnswerChars)
        return false;
    CrashHandlerTraceW(TraceLevel::kError,
                       L"HTTPCOM: the answer of %ls has %d characters, over the limit of %d; not read", url.GetString(),
                       answer.GetLength(), CZoSimpleXMLHTTPComunicator::kMaxAnswerChars);
    return true;
}
} // namespace

CZoSimpleXMLHTTPComunicator::CZoSimpleXMLHTTPComunicator(UnixClock clock) : m_cache(std::move(clock))
{
    SetHeaders(kContentType, CString(), CString());
}

CZoSimpleXMLHTTPComunicator::~CZoSimpleXMLHTTPComunicator() = default;

std::unique_ptr<SimpleXMLElement> CZoSimpleXMLHTTPComunicator::PostXML(const CString& url,
                                                                       const SimpleXMLElement* request,
                                                                       INTERNET_PORT port, const CString& cacheName,
                                                                       int maxAgeDays)
{
    // The UTF-8 bytes of the document, one character per byte: PostText sends
    // them through the ANSI code page, which gives the bytes back.
    const CString requestText = request ? request->ToXML(CString(), true) : CString();
    if (!cacheName.IsEmpty())
        m_cache.SetName(cacheName);
    // The cache keys use the URL as given, before HTTPS and redirects change it.
    if (maxAgeDays > 0 && m_cache.HasName() && m_cache.GetAgeDays(url, requestText) < maxAgeDays)
    {
        const CString cached = m_cache.ReadAnswer(url, requestText);
        if (!cached.IsEmpty() && !Oversized(cached, url))
            return std::make_unique<SimpleXMLElement>(SimpleXMLElement::kFromText, cached, false);
    }
    CString answer = PostText(url, requestText, -1, port, false);
    if (GetState() != kStateOk || Oversized(answer, url))
        answer.Empty();
    else if (!cacheName.IsEmpty())
        m_cache.StoreAnswer(url, requestText, answer);
    return std::make_unique<SimpleXMLElement>(SimpleXMLElement::kFromText, answer, false);
}

std::unique_ptr<SimpleXMLElement> CZoSimpleXMLHTTPComunicator::GetXML(const CString& url, INTERNET_PORT port)
{
    CString answer = GetText(url, port);
    if (GetState() != kStateOk || Oversized(answer, url))
        answer.Empty();
    return std::make_unique<SimpleXMLElement>(SimpleXMLElement::kFromText, answer, false);
}
