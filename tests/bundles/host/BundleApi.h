/*
 * Describes a bundle's exports as a table of typed function pointers that is filled at run time.
 * The types are taken from the export declarations, so a changed signature there changes the
 * pointer here and breaks callers at compile time instead of at the call. The table starts out
 * null, becomes usable through Bind, and is then called like a set of ordinary functions.
 */
#pragma once
// The exports of a bundle DLL, bound by name the way a plain host binds them.
#include "bundles/common/BundleExports.h"

#include <windows.h>

#include <string>

// Holds bare addresses and no reference to the library: whoever calls Bind must keep the DLL
// loaded for as long as the pointers are used. A member is null until Bind has found its export,
// so call through the table only after Bind has answered with an empty text.
struct BundleApi
{
    // decltype does not evaluate its operand, so naming the export here needs no import library
    // and does not tie the program to the DLL at link time.
    decltype(&CreateInstanceOfModule) Create = nullptr;
    decltype(&DestroyInstanceOfModule) Destroy = nullptr;
    decltype(&GetTitleOfModule) GetTitle = nullptr;
    decltype(&GetIdentifierOfModule) GetIdentifier = nullptr;
    decltype(&GetModuleTypeOfModule) GetModuleType = nullptr;
    decltype(&GetResultLevelOfModule) GetResultLevel = nullptr;
    decltype(&GetResultTextOfModule) GetResultText = nullptr;
    decltype(&GetSubResultsAsJSONOfModule) GetSubResultsAsJSON = nullptr;
    decltype(&ExecuteCheckOfModule) ExecuteCheck = nullptr;
    decltype(&ExecuteResolveOfModule) ExecuteResolve = nullptr;
    decltype(&LoadModulesOfModule) LoadModules = nullptr;
    decltype(&GetShortDescriptionOfModule) GetShortDescription = nullptr;
    decltype(&GetModulesCountOfModule) GetModulesCount = nullptr;
    decltype(&IsResolvableOfModule) IsResolvable = nullptr;
    decltype(&IsBusyOfModule) IsBusy = nullptr;
    decltype(&CancelOfModule) Cancel = nullptr;
    // The ByIndex members take the sub-module's index right after the module; the flags or the
    // text buffer follow it.
    decltype(&ExecuteCheckByIndexOfModule) ExecuteCheckByIndex = nullptr;
    decltype(&ExecuteResolveByIndexOfModule) ExecuteResolveByIndex = nullptr;
    decltype(&ExecuteSwitchByIndexOfModule) ExecuteSwitchByIndex = nullptr;
    decltype(&HasAutomaticSolutionsOfModule) HasAutomaticSolutions = nullptr;
    decltype(&ExecuteAsyncCheckOfModule) ExecuteAsyncCheck = nullptr;
    decltype(&ExecuteAsyncResolveOfModule) ExecuteAsyncResolve = nullptr;
    decltype(&HasGUIOfModule) HasGUI = nullptr;
    decltype(&GetIdentifierByIndexOfModule) GetIdentifierByIndex = nullptr;
    decltype(&GetModuleTypeByIndexOfModule) GetModuleTypeByIndex = nullptr;
    decltype(&GetResultLevelByIndexOfModule) GetResultLevelByIndex = nullptr;
    decltype(&GetResultTextByIndexOfModule) GetResultTextByIndex = nullptr;
    decltype(&GetSwitchStateByIndexOfModule) GetSwitchStateByIndex = nullptr;
    // The callback setters take the module, a user data pointer and the function, so a
    // registration belongs to one module.
    decltype(&SetHostCallbackOnProgressOfModule) SetOnProgress = nullptr;
    decltype(&SetHostCallbackOnLoadBeginOfModule) SetOnLoadBegin = nullptr;
    decltype(&SetHostCallbackOnLoadEndOfModule) SetOnLoadEnd = nullptr;
    decltype(&SetHostCallbackOnCheckBeginOfModule) SetOnCheckBegin = nullptr;
    decltype(&SetHostCallbackOnCheckEndOfModule) SetOnCheckEnd = nullptr;
    decltype(&SetHostCallbackOnSolveBeginOfModule) SetOnSolveBegin = nullptr;
    decltype(&SetHostCallbackOnSolveEndOfModule) SetOnSolveEnd = nullptr;
    decltype(&SetHostCallbackOnSwitchBeginOfModule) SetOnSwitchBegin = nullptr;
    decltype(&SetHostCallbackOnSwitchEndOfModule) SetOnSwitchEnd = nullptr;
    decltype(&CastModuleToSwitchModule) CastToSwitch = nullptr;
    decltype(&SetHostCallbackOnLogOfModule) SetOnLog = nullptr;
    decltype(&ExecuteCheckAsyncByIndexOfModule) ExecuteCheckAsyncByIndex = nullptr;
    decltype(&ExecuteResolveAsyncByIndexOfModule) ExecuteResolveAsyncByIndex = nullptr;
    decltype(&ExecuteSwitchAsyncByIndexOfModule) ExecuteSwitchAsyncByIndex = nullptr;

    // Binds every export by name and checks that its fixed ordinal names the
    // same function; the text lists what is missing or misplaced, empty when all fit.
    std::string Bind(HMODULE library);
};
