// A crash line names the module and the offset in it, so that the symbols kept
// beside the build (scripts/symbolise.sh) turn it into a function and a line
// although every shipped binary is stripped.
#include "outside/crashhandler/include/CrashHandler.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
std::string TraceLogText()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"ExceptionHandlerDll\\trace.log";
    return TestSupport::ReadWholeFile(path + L".1") + TestSupport::ReadWholeFile(path);
}
} // namespace

// Where the crash is said to happen; the symbolising test looks for its name.
extern "C" __attribute__((noinline)) int KnownCrashSite(int value)
{
    return value * 3 + 1;
}

TEST(CrashHandler, TheCrashLineNamesTheModuleAndTheOffsetInIt)
{
    const std::string name =
        "CrashPlace-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = reinterpret_cast<void*>(&KnownCrashSite);
    EXCEPTION_POINTERS pointers = {&record, nullptr};
    EXPECT_EQ(CrashHandlerThreadFilter(&pointers, name.c_str()), EXCEPTION_EXECUTE_HANDLER);

    const std::string log = TraceLogText();
    const size_t at = log.find(name);
    ASSERT_NE(at, std::string::npos);
    const std::string line = log.substr(at, log.find("\r\n", at) - at);
    const auto offset =
        reinterpret_cast<const char*>(&KnownCrashSite) - reinterpret_cast<const char*>(GetModuleHandleW(nullptr));
    char expected[64];
    std::snprintf(expected, sizeof expected, "(outside_tests.exe+0x%llx)", static_cast<unsigned long long>(offset));
    EXPECT_NE(line.find(expected), std::string::npos) << line;
    // The symbolising test reads the place from here.
    std::printf("crash place: %s\n", expected);
}
