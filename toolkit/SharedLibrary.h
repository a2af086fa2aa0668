#pragma once
// The shared resources of a program or DLL, started once per process and
// counted: every InitSharedLibrary is paired with one ShutdownSharedLibrary.
// They are GDI+, the style library, the report logger binding and the
// toolkit's resources (image cache and fonts), started in this order.

// True when GDI+ runs.
bool InitSharedLibrary();
// Always true; the last call stops GDI+, so a later InitSharedLibrary starts it again.
bool ShutdownSharedLibrary();
// The GDI+ state of this program or DLL, for callers that draw without starting it.
[[nodiscard]] bool IsGdiplusRunning();
