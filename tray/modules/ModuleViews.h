#pragma once
// The views of a module object the tray reaches besides IModule.
#include "framework/include/ModuleInterfaces.h"

class CCheckModule;
class ICockpit;

// The module object of a module with type bit 4 (every such object is a
// CCheckModule behind its first interface); null for other modules.
CCheckModule* CheckModuleOf(IModule* module);
// SetCockpit on a module that takes it (type bit 4); nothing for others.
void HandCockpit(IModule* module, ICockpit* cockpit);
