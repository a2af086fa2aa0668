#pragma once
// The module-side shared resources, started once per program or DLL and
// counted: every InitSharedLibrary is paired with one ShutdownSharedLibrary.
// They are GDI+ and the report logger binding (LoggerBinding.h); the style
// library and the toolkit's fonts join them with the control toolkit.

// True when GDI+ runs.
bool InitSharedLibrary();
// Always true; the last call stops GDI+, so a later InitSharedLibrary starts it again.
bool ShutdownSharedLibrary();
