#pragma once
// The local HTTPS server of the web tests (WebTestServer.py), started by the
// ctest fixture "web_server" on 127.0.0.1. Its test CA is trusted in the
// current user's root store of the test prefix, never on the host.
#include "platform/PlatformString.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <wininet.h>

namespace WebTest
{
// The server's port; 0 when it is not running.
INTERNET_PORT ServerPort();
// "https://127.0.0.1" followed by the path: the port travels apart from the URL.
CString Url(const wchar_t* path);
// Trusts the server's test CA in the current user's root store of the test
// prefix (once per process); false when it cannot.
bool TrustTestAuthority();
} // namespace WebTest

// Fails a test at its start when the server is not there or its CA cannot be trusted.
class WebServerTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    INTERNET_PORT port = 0;
};
