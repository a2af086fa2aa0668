#pragma once
// The communicator reads no port from a URL: "https://host:port/path" is split
// into "https://host/path" and the port (0 when the URL names none or an invalid one).
#include "platform/PlatformString.h"

#include <windows.h>

#include <wininet.h>

CString SplitUrlPort(const CString& url, INTERNET_PORT& port);
