// A control made by a module DLL's own copy of the window layer is found and
// cast by the program's copy: the binding is a window property both copies
// read, and the run-time class test compares the class by name.
#include "tests/platform/LayerTestSupport.h"
#include "tests/platform/dll/LayerTestControl.h"

#include "platform/Handles.h"
#include "platform/WindowClass.h"

#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>

namespace
{
using CreateControlFn = HWND(__stdcall*)(HWND, UINT);
constexpr UINT kDllControlId = 11;
constexpr UINT kOwnControlId = 12;

class OtherControl : public CWnd
{
};
} // namespace

TEST(DllControl, AControlMadeInAModuleDllCastsInTheProgram)
{
    REQUIRE_DISPLAY();
    const UniqueLibrary library(LoadLibraryW((TestSupport::ProgramFolder() + L"LayerTestDll.dll").c_str()));
    ASSERT_TRUE(library);
    const auto create = reinterpret_cast<CreateControlFn>(GetProcAddress(library.Get(), "CreateLayerTestControl"));
    ASSERT_NE(create, nullptr);

    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    description.lpfnWndProc = ::DefWindowProcW;
    description.lpszClassName = L"AltivoLayerDllHost";
    RegisterWindowClassOnce(description);
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, L"AltivoLayerDllHost", L"host", WS_OVERLAPPEDWINDOW, RECT{0, 0, 200, 100}, nullptr));

    const HWND made = create(host, kDllControlId);
    ASSERT_NE(made, nullptr);
    CWnd* found = host.GetDlgItem(kDllControlId);
    ASSERT_EQ(found, CWnd::FromHandlePermanent(made)) << "the DLL's object, not a temporary wrapper";
    CLayerTestControl* control = IsKindOf<CLayerTestControl>(found);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(IsKindOf<OtherControl>(found), nullptr);
    EXPECT_EQ(control->MadeBy(), library.Get()) << "its virtuals run the DLL's code";
    SendMessageW(made, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(control->clicks, 1);

    // The program's own copy registers the same class in its own module beside the DLL's.
    CLayerTestControl own;
    ASSERT_TRUE(own.Create(host, kOwnControlId));
    EXPECT_EQ(own.MadeBy(), GetLayerModuleInstance());
    WNDCLASSEXW registered{};
    registered.cbSize = sizeof registered;
    EXPECT_TRUE(GetClassInfoExW(library.Get(), CLayerTestControl::kClassName, &registered));
    EXPECT_TRUE(GetClassInfoExW(GetLayerModuleInstance(), CLayerTestControl::kClassName, &registered));
    EXPECT_NE(GetClassLongPtrW(made, GCLP_HMODULE), GetClassLongPtrW(own, GCLP_HMODULE));

    // Destroying the host destroys the DLL's control, which deletes itself in the DLL.
    EXPECT_TRUE(host.DestroyWindow());
    EXPECT_FALSE(IsWindow(made));
}
