/*
 * Turns an ini file's section into a script with bounded numbers, and words a step's progress for
 * whoever plays it.
 */
#include "modules/outside/zezivuziz/SwitchScript.h"

#include <windows.h>

#include <algorithm>

namespace
{
constexpr wchar_t kSection[] = L"switch";

int ReadInt(const std::wstring& path, const wchar_t* key, int defaultValue)
{
    return static_cast<int>(GetPrivateProfileIntW(kSection, key, defaultValue, path.c_str()));
}
} // namespace

SwitchScript ReadSwitchScript(const std::wstring& path)
{
    SwitchScript script;
    // Ini reads would give defaults for a missing file too; returning here keeps fromFile false.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return script;
    script.fromFile = true;
    script.steps = std::clamp(ReadInt(path, L"Steps", SwitchScript::kDefaultSteps), 1, SwitchScript::kMaxSteps);
    script.pauseMs = std::clamp(ReadInt(path, L"PauseMs", SwitchScript::kDefaultPauseMs), 0, SwitchScript::kMaxPauseMs);
    // Needs the clamped step count, so Steps is read first: Steps=4 with FailAtStep=9 gives 4.
    script.failAtStep = std::clamp(ReadInt(path, L"FailAtStep", 0), 0, script.steps);
    script.holdAtStep = std::clamp(ReadInt(path, L"HoldAtStep", 0), 0, script.steps);
    script.state = ReadInt(path, L"State", 0) == 1 ? 1 : 0;
    return script;
}

double StepPercent(int step, int steps)
{
    // Step 1 of 4 gives 25; without steps the run counts as done, avoiding a division by zero.
    return steps > 0 ? 100.0 * step / steps : 100.0;
}

std::wstring StepText(bool on, int step, int steps)
{
    return std::wstring(on ? L"Switching on: step " : L"Switching off: step ") + std::to_wstring(step) + L" of " +
           std::to_wstring(steps);
}
