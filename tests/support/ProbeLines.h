#pragma once
// What the window probes share: the lines they answer with and the waits on
// their window thread. A wait that runs out writes "TIMEOUT <what>" instead of
// hanging the test, so the test names the step that never came.
//
//   Out("rows " + kinds);
//   PumpUntil([&] { return page->AreRowsBuilt(); }, "rows");
//   PumpEachUntil([&] { return page->GetLoading().IsWindowVisible(); }, "working");   // a passing state
//
// A probe that prints its lines only at its end (after its windows are gone)
// sets a sink of its own. Each wait is bounded by the tests' one hang guard;
// the test that runs the probe waits for its end.
#include "platform/PlatformString.h"
#include "tests/support/PumpWait.h"
#include "tests/support/TextBytes.h"

#include <cstdio>
#include <functional>
#include <source_location>
#include <string>

namespace ProbeLines
{
using Sink = void (*)(const std::string& line);

// Printed at once, so a probe that hangs still shows how far it came.
inline void PrintAtOnce(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

inline Sink g_sink = &PrintAtOnce;

inline void SetSink(Sink sink)
{
    g_sink = sink ? sink : &PrintAtOnce;
}
} // namespace ProbeLines

inline void Out(const std::string& line)
{
    ProbeLines::g_sink(line);
}

inline std::string Narrow(const CString& text)
{
    return Ascii(text.GetString());
}

// Pumps the window thread's messages until the condition holds.
inline bool PumpUntil(const std::function<bool()>& condition, const char* what,
                      const std::source_location& where = std::source_location::current())
{
    if (TestSupport::PumpUntil(condition, TestSupport::kHangGuard, where))
        return true;
    Out(std::string("TIMEOUT ") + what);
    return false;
}

// The same for a state that may last only between two messages: asked after every one.
inline bool PumpEachUntil(const std::function<bool()>& condition, const char* what,
                          const std::source_location& where = std::source_location::current())
{
    if (TestSupport::PumpEachUntil(condition, TestSupport::kHangGuard, where))
        return true;
    Out(std::string("TIMEOUT ") + what);
    return false;
}

inline void PumpFor(int milliseconds)
{
    TestSupport::PumpFor(milliseconds);
}
