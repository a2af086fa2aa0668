#pragma once
#include <string>

// Appends one line to trace.log in the folder ExceptionHandlerDll of the user
// content folder ([install] UserContentPath of the host program's install.cfg;
// a relative folder is below the program folder; none means the temporary folder).
// At its cap it rolls over to trace.log.1, the one previous file kept. The
// process keeps the log open from its first line on (SharedLogFile).
void AppendTraceLine(int level, const std::wstring& text);

// Formats with a bounded call, growing the buffer until the text fits.
std::wstring FormatBoundedV(const wchar_t* format, va_list args);
std::string FormatBoundedV(const char* format, va_list args);
