#pragma once
// The question before running browsers are closed for a resolve. The module
// asks through one replaceable function, so the toolkit's message box can be
// wired in where it is built and tests can answer it.
//
//   SetCloseDialog([](const CloseQuestion&) { return CloseAnswer::kOk; });
#include <string>

namespace webscrub
{
// The toolkit message box's answers, in its numbering.
enum class CloseAnswer : int
{
    kOk = 0,       // first button
    kCancel = 1,   // second button
    kClosed = 2,   // the box was closed
    kNotShown = 3, // no box could be shown
};

struct CloseQuestion
{
    std::wstring text;
    std::wstring caption;
    std::wstring okText;
    std::wstring cancelText;
};

using CloseDialogFunction = CloseAnswer (*)(const CloseQuestion& question);

// Null restores the default, which shows nothing and answers kNotShown.
void SetCloseDialog(CloseDialogFunction dialog);
CloseAnswer AskCloseBrowsers(const CloseQuestion& question);
// The toolkit's message box, which the module DLL binds.
CloseAnswer AskWithMessageBox(const CloseQuestion& question);
} // namespace webscrub
