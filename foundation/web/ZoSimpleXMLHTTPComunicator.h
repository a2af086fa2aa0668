#pragma once
// XML web calls: a SimpleXMLElement request sent over the HTTP communicator,
// the answer handed back as a new element, optionally answered from the
// on-disk cache when the same call was made within maxAgeDays.
#include "foundation/web/RequestCache.h"
#include "foundation/web/ZoHTTPComunicator.h"
#include "foundation/xml/SimpleXMLElement.h"

#include <memory>

class CZoSimpleXMLHTTPComunicator : public CZoHTTPComunicator
{
  public:
    static constexpr wchar_t kContentType[] = L"text/xml; charset=utf-8";
    // Answers (fresh or cached) beyond this many characters are not read and
    // not stored: the service's answers are a few kilobytes.
    static constexpr int kMaxAnswerChars = 4 * 1024 * 1024;

    // The clock decides the age of cached answers; tests pass their own.
    explicit CZoSimpleXMLHTTPComunicator(UnixClock clock = SystemUnixTime);
    ~CZoSimpleXMLHTTPComunicator() override;

    // POST of the request's text (a GET without request). With a cache name
    // every successful answer is stored, and with maxAgeDays above 0 one
    // stored fewer days ago is used instead of going out. Never null: a failed
    // call gives an element named "SimpleXMLElement" with no content (test
    // GetState), and so does an answer over kMaxAnswerChars.
    std::unique_ptr<SimpleXMLElement> PostXML(const CString& url, const SimpleXMLElement* request, INTERNET_PORT port,
                                              const CString& cacheName, int maxAgeDays);

    // GET of a document; never null, as PostXML.
    std::unique_ptr<SimpleXMLElement> GetXML(const CString& url, INTERNET_PORT port = 0);

  private:
    CRequestCache m_cache;
};
