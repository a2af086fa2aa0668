#pragma once
// Facts of the primary screen.

// The full-screen client area is narrower than it is high.
[[nodiscard]] bool IsPortraitScreen();

// Kept: the screen's horizontal logical pixels per inch over 96 (1.0 at 96 DPI).
[[nodiscard]] double GetDpiScale();
