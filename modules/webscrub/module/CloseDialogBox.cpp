// The close question as the toolkit's message box; bound when the module DLL
// makes its module object, so the engine and its tests stay free of windows.
#include "modules/webscrub/module/CloseDialog.h"
#include "toolkit/controls/ZoMessageBox.h"

namespace webscrub
{
CloseAnswer AskWithMessageBox(const CloseQuestion& question)
{
    const int answer = ShowMessageBox(nullptr, question.text.c_str(), question.caption.c_str(), question.okText.c_str(),
                                      question.cancelText.c_str());
    if (answer < static_cast<int>(CloseAnswer::kOk) || answer > static_cast<int>(CloseAnswer::kNotShown))
        return CloseAnswer::kNotShown;
    return static_cast<CloseAnswer>(answer);
}
} // namespace webscrub
