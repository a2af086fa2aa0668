/*
 * Fills a table of function pointers from a loaded bundle DLL and reports what does not fit. Bind
 * goes through the exports with the BIND macro, and each use looks one export up twice, by name
 * and by ordinal, before storing it. A problem does not end the walk: it is appended to a shared
 * string, so a single call lists them all. An empty string tells the caller that the table can be
 * called.
 */
#include "tests/bundles/host/BundleApi.h"

namespace
{
// Function is deduced from the table member, so one template serves every signature; the cast
// relies on the header's declaration, as GetProcAddress knows nothing of types.
template <typename Function>
void BindOne(HMODULE library, const char* name, int ordinal, Function& function, std::string& problems)
{
    FARPROC byName = GetProcAddress(library, name);
    // MAKEINTRESOURCEA puts the number in the low word of the pointer, which is how GetProcAddress
    // tells an ordinal from a name.
    FARPROC byOrdinal = GetProcAddress(library, MAKEINTRESOURCEA(ordinal));
    // A name that is not found is reported once, as missing, whatever its ordinal finds. A name
    // found at ordinal 5 where 4 is expected, or with nothing at 4, is reported as an ordinal
    // problem.
    if (byName == nullptr)
        problems += std::string(" missing:") + name;
    else if (byName != byOrdinal)
        problems += std::string(" ordinal:") + name;
    // Stored even after a problem: null for a missing name, the function found by name for a
    // misplaced one.
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(byName));
}
} // namespace

// Needs locals called library and problems where it is used. The export name is turned into the
// lookup string, so BIND(Create, CreateInstanceOfModule, 1) looks up "CreateInstanceOfModule" and
// ordinal 1.
#define BIND(member, name, ordinal) BindOne(library, #name, ordinal, member, problems)

std::string BundleApi::Bind(HMODULE library)
{
    std::string problems;
    BIND(Create, CreateInstanceOfModule, 1);
    BIND(Destroy, DestroyInstanceOfModule, 2);
    BIND(GetTitle, GetTitleOfModule, 3);
    BIND(GetIdentifier, GetIdentifierOfModule, 4);
    BIND(GetModuleType, GetModuleTypeOfModule, 6);
    BIND(GetResultLevel, GetResultLevelOfModule, 7);
    BIND(GetResultText, GetResultTextOfModule, 8);
    BIND(GetSubResultsAsJSON, GetSubResultsAsJSONOfModule, 9);
    BIND(ExecuteCheck, ExecuteCheckOfModule, 12);
    BIND(ExecuteResolve, ExecuteResolveOfModule, 14);
    BIND(LoadModules, LoadModulesOfModule, 15);
    BIND(GetShortDescription, GetShortDescriptionOfModule, 16);
    BIND(GetModulesCount, GetModulesCountOfModule, 17);
    BIND(IsResolvable, IsResolvableOfModule, 20);
    BIND(IsBusy, IsBusyOfModule, 21);
    BIND(Cancel, CancelOfModule, 22);
    BIND(ExecuteCheckByIndex, ExecuteCheckByIndexOfModule, 23);
    BIND(ExecuteResolveByIndex, ExecuteResolveByIndexOfModule, 24);
    BIND(ExecuteSwitchByIndex, ExecuteSwitchByIndexOfModule, 25);
    BIND(HasAutomaticSolutions, HasAutomaticSolutionsOfModule, 26);
    BIND(ExecuteAsyncCheck, ExecuteAsyncCheckOfModule, 27);
    BIND(ExecuteAsyncResolve, ExecuteAsyncResolveOfModule, 28);
    BIND(HasGUI, HasGUIOfModule, 29);
    BIND(GetIdentifierByIndex, GetIdentifierByIndexOfModule, 34);
    BIND(GetModuleTypeByIndex, GetModuleTypeByIndexOfModule, 37);
    BIND(GetResultLevelByIndex, GetResultLevelByIndexOfModule, 43);
    BIND(GetResultTextByIndex, GetResultTextByIndexOfModule, 44);
    BIND(GetSwitchStateByIndex, GetSwitchStateByIndexOfModule, 46);
    BIND(SetOnProgress, SetHostCallbackOnProgressOfModule, 50);
    BIND(SetOnLoadBegin, SetHostCallbackOnLoadBeginOfModule, 51);
    BIND(SetOnLoadEnd, SetHostCallbackOnLoadEndOfModule, 52);
    BIND(SetOnCheckBegin, SetHostCallbackOnCheckBeginOfModule, 53);
    BIND(SetOnCheckEnd, SetHostCallbackOnCheckEndOfModule, 54);
    BIND(SetOnSolveBegin, SetHostCallbackOnSolveBeginOfModule, 55);
    BIND(SetOnSolveEnd, SetHostCallbackOnSolveEndOfModule, 56);
    BIND(SetOnSwitchBegin, SetHostCallbackOnSwitchBeginOfModule, 57);
    BIND(SetOnSwitchEnd, SetHostCallbackOnSwitchEndOfModule, 58);
    BIND(CastToSwitch, CastModuleToSwitchModule, 60);
    BIND(SetOnLog, SetHostCallbackOnLogOfModule, 61);
    BIND(ExecuteCheckAsyncByIndex, ExecuteCheckAsyncByIndexOfModule, 62);
    BIND(ExecuteResolveAsyncByIndex, ExecuteResolveAsyncByIndexOfModule, 63);
    BIND(ExecuteSwitchAsyncByIndex, ExecuteSwitchAsyncByIndexOfModule, 64);
    return problems;
}
