#pragma once
// Window classes of the layer's users, registered once per module: each DLL
// and the program link their own copy of the layer, and a class belongs to the
// module instance that registered it.
//
//   WNDCLASSEXW description{};
//   description.lpszClassName = L"CZoCtrl";
//   description.lpfnWndProc = ::DefWindowProcW;      // CWnd::Create binds any class
//   RegisterWindowClassOnce(description);            // throws CResourceException
#include "platform/ResourceException.h"

#include <windows.h>

// The module (DLL or program) whose copy of the layer runs this code.
[[nodiscard]] HINSTANCE GetLayerModuleInstance();

// Registers the class under its hInstance (the layer's module when null)
// unless a class of that name already exists there. A refusal throws
// CResourceException with the system's error.
void RegisterWindowClassOnce(const WNDCLASSEXW& description);
