/*
 * Connects the web tests to the local server through two files in its folder, one with the port
 * and one with the CA certificate. The fixture's SetUp reads the port first and installs the
 * certificate only when there is one.
 */
#include "tests/foundation/WebTestServer.h"

#include "tests/foundation/TestBytes.h"
#include "tests/support/ProgramFolder.h"

#include <wincrypt.h>

#include <mutex>
#include <string>

namespace
{
std::wstring ServerFolder()
{
    return TestSupport::ProgramFolder() + L"web-test\\";
}
} // namespace

namespace WebTest
{
bool TrustTestAuthority()
{
    static std::once_flag once;
    static bool trusted = false;
    // A failed attempt counts as the one call too, so later callers get the same false without a
    // retry.
    std::call_once(once, [] {
        const std::string der = ReadFileBytes(ServerFolder() + L"ca.der");
        if (der.empty())
            return;
        HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
        if (!store)
            return;
        // Replacing an existing entry lets the call succeed when an earlier run left the
        // certificate in the store.
        trusted = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                   static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                                   nullptr) != FALSE;
        CertCloseStore(store, 0);
    });
    return trusted;
}

INTERNET_PORT ServerPort()
{
    const std::string text = ReadFileBytes(ServerFolder() + L"port.txt");
    // A missing or empty file gives empty text, which atoi turns into 0.
    return static_cast<INTERNET_PORT>(atoi(text.c_str()));
}

CString Url(const wchar_t* path)
{
    return CString((std::wstring(L"https://127.0.0.1") + path).c_str());
}
} // namespace WebTest

void WebServerTest::SetUp()
{
    port = WebTest::ServerPort();
    ASSERT_NE(port, 0) << "no web test server: run the tests through ctest, whose fixture starts it";
    ASSERT_TRUE(WebTest::TrustTestAuthority()) << "the test CA could not be trusted";
}
