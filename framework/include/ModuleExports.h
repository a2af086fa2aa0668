#pragma once
// The exported entry points of a module DLL (ordinals 1 to 15, fixed in every
// module that exports them) and the function types hosts bind them with; the
// life they serve opens ModuleInterfaces.h. The framework supplies them all
// (ModuleExports.cpp, and GuiModuleExport.cpp for ordinal 15), each answering
// its failure value below for a null object or a failed call; a module DLL
// defines only NewModule.
#include "framework/include/ModuleInterfaces.h"

// The module's object for entry point 1, which hands it to the host as it is
// (null included), made through ModuleInstance::New or ModuleInstance::Shared
// (framework/module/ModuleInstance.h) so that it carries the caller's
// reference. It may throw: the entry point logs the exception under its own
// name and answers null, so a module never writes a guard of its own.
IModule* NewModule();

extern "C"
{
    IModule* __stdcall CreateInstanceOfModule();
    void __stdcall DestroyInstanceOfModule(IModule* module);
    int __stdcall GetTitleOfModule(IModule* module, wchar_t* buffer, int length);
    int __stdcall GetIdentifierOfModule(IModule* module, wchar_t* buffer, int length);
    int __stdcall GetDescriptionOfModule(IModule* module, wchar_t* buffer, int length);
    int __stdcall GetModuleTypeOfModule(IModule* module);
    double __stdcall GetResultLevelOfModule(IModule* module);
    int __stdcall GetResultTextOfModule(IModule* module, wchar_t* buffer, int length);
    int __stdcall GetSubResultsAsJSONOfModule(IModule* module, wchar_t* buffer, int length);
    void __stdcall SetProgressCallbackOfModule(IModule* module, ProgressCallback callback, void* userData);
    int __stdcall GetCheckBtnTitleOfModule(IModule* module, wchar_t* buffer, int length);
    void __stdcall ExecuteCheckOfModule(IModule* module, const wchar_t* channel, int channelLength, int flags);
    int __stdcall GetResolveBtnTitleOfModule(IModule* module, wchar_t* buffer, int length);
    void __stdcall ExecuteResolveOfModule(IModule* module, int flags);
    INT_PTR __stdcall GetGUICtrlOfModule(IGuiModule* gui);
}

namespace ModuleEntry
{
using CreateInstance = IModule*(__stdcall*)();
using DestroyInstance = void(__stdcall*)(IModule*);
using GetText = int(__stdcall*)(IModule*, wchar_t*, int);
using GetModuleType = int(__stdcall*)(IModule*);
using GetResultLevel = double(__stdcall*)(IModule*);
using SetProgressCallback = void(__stdcall*)(IModule*, ProgressCallback, void*);
using ExecuteCheck = void(__stdcall*)(IModule*, const wchar_t*, int, int);
using ExecuteResolve = void(__stdcall*)(IModule*, int);
using GetGUICtrl = INT_PTR(__stdcall*)(IGuiModule*);

constexpr const char* kCreateInstanceName = "CreateInstanceOfModule";
constexpr const char* kDestroyInstanceName = "DestroyInstanceOfModule";

// What entry points 2 to 15 answer for a null object or a failed call. A text
// getter's real answer counts the terminator, so 0 is never one.
constexpr int kTextFailure = 0;
constexpr int kTypeFailure = 0;
constexpr double kLevelFailure = 0.0;
constexpr INT_PTR kGuiFailure = 0;
} // namespace ModuleEntry
