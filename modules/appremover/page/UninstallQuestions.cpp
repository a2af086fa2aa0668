/*
 * Puts a yes-or-no question to the function set last, or to the message box while that is null.
 */
#include "modules/appremover/page/UninstallQuestions.h"

#include "toolkit/controls/ZoMessageBox.h"

#include <atomic>

namespace appremover
{
namespace
{
// Any result but the first button's counts as No.
bool AskWithMessageBox(const UninstallQuestionText& question)
{
    return ShowMessageBox(question.owner, question.text.c_str(), question.caption.c_str(), question.yes.c_str(),
                          question.no.c_str()) == CZoMessageBox::kResultButton1;
}

std::atomic<UninstallQuestionFunction> g_question{nullptr};
} // namespace

void SetUninstallQuestion(UninstallQuestionFunction question)
{
    g_question = question;
}

bool AskUninstallQuestion(const UninstallQuestionText& question)
{
    // Loaded once: a concurrent change cannot null it between test and call.
    const UninstallQuestionFunction ask = g_question.load();
    return ask != nullptr ? ask(question) : AskWithMessageBox(question);
}
} // namespace appremover
