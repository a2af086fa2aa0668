#pragma once
// What the report window and dialog may hand to the shell: only an existing
// plain file below the user content folder's reports folder. A logger record
// is outside input, so any other path opens nothing.
#include "foundation/text/KvString.h"

// True for an existing file (not a folder, not a link, reached through no
// link) whose full path lies below userContentFolder\reports; letter case is ignored.
[[nodiscard]] bool IsOpenableReportFile(const KvString& path, const KvString& userContentFolder);

// Opens the file through the dialog services' shell when it is openable;
// otherwise writes a trace line and does nothing. from names the caller.
void OpenReportFile(const KvString& path, const wchar_t* from);
