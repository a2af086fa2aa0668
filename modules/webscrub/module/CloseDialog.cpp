/*
 * Keeps the question function in one atomic pointer that is never null, so asking needs no test
 * and a swap cannot tear.
 */
#include "modules/webscrub/module/CloseDialog.h"

#include <atomic>

namespace webscrub
{
namespace
{
CloseAnswer NoDialog(const CloseQuestion&)
{
    return CloseAnswer::kNotShown;
}

std::atomic<CloseDialogFunction> g_dialog{NoDialog};
} // namespace

void SetCloseDialog(CloseDialogFunction dialog)
{
    g_dialog = dialog ? dialog : NoDialog;
}

CloseAnswer AskCloseBrowsers(const CloseQuestion& question)
{
    return g_dialog.load()(question);
}
} // namespace webscrub
