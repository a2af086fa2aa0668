#pragma once
// Values of the module contract that hosts and modules share.

namespace ModuleType
{
constexpr int Results = 0x1;   // IResultModule
constexpr int Progress = 0x2;  // IProgressModule
constexpr int Check = 0x4;     // ICheckModule
constexpr int Resolve = 0x8;   // IResolveModule
constexpr int Gui = 0x10;      // IGuiModule by cross-cast
constexpr int Switch = 0x20;   // the tray's switch requests
constexpr int Monitoring = 0x40;
constexpr int Bundle = 0x80;
constexpr int Undo = 0x100;    // IUndoResolveModule
constexpr int FromBase = 0x200;

constexpr int CheckModuleBase = 0x30F;
constexpr int GuiModuleBase = 0x21F;
constexpr int MonitoringModuleBase = 0x24F;
constexpr int ProductBundle = 0x8D;
} // namespace ModuleType

namespace ModuleState
{
constexpr int Initial = 0;
constexpr int Checked = 1;
constexpr int Resolved = 2;
constexpr int CheckAborted = 3;
constexpr int ResolveAborted = 4;
constexpr int Checking = 5;
constexpr int Resolving = 6;
} // namespace ModuleState

// Hosts pass this as the flags of ExecuteCheck and ExecuteResolve.
constexpr int kDefaultRunFlags = -1;
// The sub-module index that means the module itself.
constexpr int kModuleItself = -1;
