// A library for the trusted-loader and version tests: built and signed like
// every deliverable; its copies differ only in their signatures.
#include "foundation/system/FileVersionInfo.h"

#include <windows.h>

#include <cwchar>

extern "C" int __stdcall TrustProbeAnswer()
{
    return 42;
}

// The file version this library finds for the module whose code asks.
extern "C" int __stdcall TrustProbeOwnVersion(wchar_t* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    const CString version = GetOwnModuleFileVersion();
    wcsncpy(buffer, version.GetString(), static_cast<size_t>(size) - 1);
    buffer[size - 1] = L'\0';
    return version.GetLength();
}
