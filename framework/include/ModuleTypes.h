#pragma once
// Values of the module contract that hosts and modules share.

namespace ModuleType
{
constexpr int kResults = 0x1;  // IResultModule
constexpr int kProgress = 0x2; // IProgressModule
constexpr int kCheck = 0x4;    // ICheckModule
constexpr int kResolve = 0x8;  // IResolveModule
constexpr int kGui = 0x10;     // IGuiModule by cross-cast
constexpr int kSwitch = 0x20;  // the tray's switch requests
constexpr int kMonitoring = 0x40;
constexpr int kBundle = 0x80;
constexpr int kUndo = 0x100; // IUndoResolveModule
constexpr int kFromBase = 0x200;

constexpr int kCheckModuleBase = 0x30F;
constexpr int kGuiModuleBase = 0x21F;
constexpr int kMonitoringModuleBase = 0x24F;
constexpr int kProductBundle = 0x8D;
} // namespace ModuleType

namespace ModuleState
{
constexpr int kInitial = 0;
constexpr int kChecked = 1;
constexpr int kResolved = 2;
constexpr int kCheckAborted = 3;
constexpr int kResolveAborted = 4;
constexpr int kChecking = 5;
constexpr int kResolving = 6;
} // namespace ModuleState

// Hosts pass this as the flags of ExecuteCheck and ExecuteResolve.
constexpr int kDefaultRunFlags = -1;
// The sub-module index that means the module itself.
constexpr int kModuleItself = -1;
