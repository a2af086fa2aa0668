#pragma once
// What the tray's periphery tests ask of the web tests' local server.
#include <windows.h>

#include <wininet.h>

#include <string>

// How many requests the server had whose query held tag=<tag>.
int CountedRequests(const std::wstring& tag, INTERNET_PORT port);
// A tag no other test run uses.
std::wstring UniqueTag(const wchar_t* prefix);
