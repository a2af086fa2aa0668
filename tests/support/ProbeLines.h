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
// sets a sink of its own; one whose runs are slow sets a longer patience.
#include "platform/PlatformString.h"
#include "tests/support/PumpWait.h"
#include "tests/support/TextBytes.h"

#include <chrono>
#include <cstdio>
#include <functional>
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
// Below the window tests' limit for a whole run, so a wait that runs out is still reported.
inline std::chrono::milliseconds g_patience = std::chrono::seconds(20);

inline void SetSink(Sink sink)
{
    g_sink = sink ? sink : &PrintAtOnce;
}

inline void SetPatience(std::chrono::milliseconds patience)
{
    g_patience = patience;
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
inline bool PumpUntil(const std::function<bool()>& condition, const char* what)
{
    if (TestSupport::PumpUntil(condition, ProbeLines::g_patience))
        return true;
    Out(std::string("TIMEOUT ") + what);
    return false;
}

// The same for a state that may last only between two messages: asked after every one.
inline bool PumpEachUntil(const std::function<bool()>& condition, const char* what)
{
    if (TestSupport::PumpEachUntil(condition, ProbeLines::g_patience))
        return true;
    Out(std::string("TIMEOUT ") + what);
    return false;
}

inline void PumpFor(int milliseconds)
{
    TestSupport::PumpFor(milliseconds);
}
