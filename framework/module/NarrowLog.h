#pragma once
// A trace line from narrow text, for code that formats char texts (paths and
// messages of the C run-time, socket errors). The line is cut at 1023
// characters, the size of the buffer the trace library's narrow entry was
// always given.
//
//   LogNarrow(TraceLevel::kError, "recv failed: %d", WSAGetLastError());

// Formats printf-style and hands the text to the trace log's narrow entry.
void LogNarrow(int level, const char* format, ...);
