#pragma once
// The skeleton's page in the main program's details view. A cleaner's page is
// the shared details page over its findings; a module that needs more writes
// its own control here, deriving from CBaseCheckModuleGUICtrl, and keeps every
// rule it draws by (states, places, sizes) in a pure function beside it.
class CCheckModule;
class CCheckDetails;
class CZoCtrl;

namespace skeleton
{
// A new page over the module's details; the module's CGUIModule owns it.
[[nodiscard]] CZoCtrl* NewPage(CCheckModule* module, CCheckDetails* details);
} // namespace skeleton
