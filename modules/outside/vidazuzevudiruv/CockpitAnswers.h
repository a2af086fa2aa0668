#pragma once
// The cockpit answers a message on a thread of its own, and may do so after
// the host that showed it has stopped: an answer finds its host only while
// that host is registered, and the library stays loaded from its first such
// message on, since the cockpit outlives the host in the tray's shutdown and
// still calls back into this code with the answer "closed".
#include "framework/include/Cockpit.h"

#include <string>

namespace vidazuzevudiruv
{
class VidaRaridHost;

namespace CockpitAnswers
{
void Register(VidaRaridHost* host);
void Unregister(VidaRaridHost* host);
// The context of one message: the task and the entry text as the task wrote it.
[[nodiscard]] void* NewContext(VidaRaridHost* host, const std::wstring& taskId, const std::wstring& entryText);
// The message's answer callback; frees the context.
void __stdcall OnAnswer(int kind, int buttonId, const CockpitCheckBox* checkBoxes, int checkBoxCount, void* context);
} // namespace CockpitAnswers
} // namespace vidazuzevudiruv
