// A module DLL for the settings probe: answers the probe's commands from its
// own copy of the library, so "own module" is this DLL.
#include "tests/foundation/probe/ProbeCommands.h"

#include <windows.h>

#include <cwchar>

// Returns the answer's length (copied when it fits in capacity with its
// terminator), -1 for an unknown command or a failure.
extern "C" int __stdcall ProbeQuery(int argc, const wchar_t* const* argv, wchar_t* out, int capacity)
{
    try
    {
        const std::vector<std::wstring> arguments(argv, argv + argc);
        std::wstring answer;
        if (!RunProbeCommand(arguments, answer))
            return -1;
        const int length = static_cast<int>(answer.size());
        if (out && length < capacity)
            wmemcpy(out, answer.c_str(), answer.size() + 1);
        return length;
    }
    catch (...)
    {
        return -1;
    }
}
