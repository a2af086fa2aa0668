// LayerTestDll.dll: makes a control with its own copy of the window layer and
// hands out only its window, as a module DLL hands a page to its host.
#include "tests/platform/dll/LayerTestControl.h"

#include "platform/ResourceException.h"

namespace
{
// Lives as long as its window.
class OwnedControl : public CLayerTestControl
{
  protected:
    void PostNcDestroy() override { delete this; }
};
} // namespace

extern "C" HWND __stdcall CreateLayerTestControl(HWND parent, UINT id)
{
    auto* control = new OwnedControl();
    try
    {
        if (control->Create(parent, id))
            return control->GetSafeHwnd();
    }
    catch (const CResourceException&)
    {
        // No exception crosses the DLL's border.
    }
    delete control;
    return nullptr;
}
