#pragma once
// The page's two questions: ticking an important program, and unticking a
// bad one the user has not kept yet. They are asked through one replaceable
// function, so tests answer them; the default is the toolkit's message box
// with Yes and No under the module's title.
//
//   SetUninstallQuestion([](const UninstallQuestionText&) { return true; });   // tests: always Yes
#include <windows.h>

#include <string>

namespace appremover
{
struct UninstallQuestionText
{
    HWND owner = nullptr;
    std::wstring text;
    std::wstring caption;
    std::wstring yes;
    std::wstring no;
};

// True for Yes; a box that could not be shown, or was closed, answers No.
using UninstallQuestionFunction = bool (*)(const UninstallQuestionText& question);

// Null restores the message box.
void SetUninstallQuestion(UninstallQuestionFunction question);
bool AskUninstallQuestion(const UninstallQuestionText& question);
} // namespace appremover
