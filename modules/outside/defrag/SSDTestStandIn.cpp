// The SSD test's stand-in: its one call logged to defrag.log beside this DLL.
#include "modules/outside/common/StandInLog.h"

#include <string>

extern "C" int __cdecl SSDTest(const wchar_t* root)
{
    AppendStandInLog(L"defrag.log", L"SSDTest " + std::wstring(root != nullptr ? root : L""));
    return 0;
}
