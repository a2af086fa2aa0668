#pragma once

namespace cockpit
{
// True when a full-screen program of the user's is in front: the cockpit then
// shows no message over it. Programs below the Windows folder never count.
[[nodiscard]] bool IsFullscreenAppRunning();
} // namespace cockpit
