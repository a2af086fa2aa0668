#pragma once
// What the window tests that run a probe in a fixture installation share: the
// skin pictures, the check rows' texts, the probe's answer as lines and the
// usage events the recording tracker wrote.
#include "tests/support/InstallFixture.h"

#include <string>
#include <vector>

namespace TestSupport
{
// The atlas, logo, style file, fonts and the style library, as the program has them.
void CopySkin(InstallFixture& fixture);
// Lines of a [section] with the check rows' headline and button texts.
std::wstring CheckRowTexts(const std::wstring& section);
// The answer's lines, without carriage returns.
std::vector<std::string> AnswerLines(const std::wstring& answer);
// The labels of the tracker's events of one "CATEGORY|ACTION", in order.
std::vector<std::string> TrackerLabels(const InstallFixture& fixture, const std::string& categoryAndAction);
} // namespace TestSupport
