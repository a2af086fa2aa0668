/*
 * Flat exports over CMonitoringModule for a host that holds just an IModule pointer. Each one
 * passes through the export guard, which gets the module and, where there is a result, the value
 * false to fall back on, and inside it Monitor turns the pointer into the monitoring class.
 */
#include "modules/common/monitoring/MonitoringExports.h"

#include "outside/crashhandler/include/ExportGuard.h"

#include <stdexcept>

namespace
{
monitoring::CMonitoringModule& Monitor(IModule* module)
{
    auto* monitor = dynamic_cast<monitoring::CMonitoringModule*>(module);
    // Thrown inside the guarded call, so it is the guard that deals with it and not the host.
    if (monitor == nullptr)
        throw std::invalid_argument("not a monitoring module");
    return *monitor;
}
} // namespace

extern "C"
{
    bool __stdcall StartMonitoringOfModule(IModule* module)
    {
        return GuardedExport(__func__, module, false,
                             [](IModule* m) { return Monitor(m).StartMonitoring(nullptr, 0); });
    }

    bool __stdcall StopMonitoringOfModule(IModule* module)
    {
        return GuardedExport(__func__, module, false, [](IModule* m) {
            // StopMonitoring has no result, so true means just that it returned without an
            // exception.
            Monitor(m).StopMonitoring();
            return true;
        });
    }

    void __stdcall SetMonitoringIntervalOfModule(IModule* module, unsigned int milliseconds)
    {
        // The value passes through int and back to DWORD unchanged, so 0xFFFFFFFF arrives as
        // INFINITE: the loop then waits until it is stopped.
        GuardedExportVoid(__func__, module,
                          [&](IModule* m) { Monitor(m).SetMonitoringInterval(static_cast<int>(milliseconds)); });
    }

    void __stdcall SetWarningCallBackOfModule(IModule* module, void* context,
                                              monitoring::CMonitoringModule::WarningCallback callback, float threshold)
    {
        GuardedExportVoid(__func__, module,
                          [&](IModule* m) { Monitor(m).SetWarningCallback(context, callback, threshold); });
    }

    void __stdcall SetMonitoringCallBackOfModule(IModule* module, void* context,
                                                 monitoring::CMonitoringModule::ValueCallback callback)
    {
        GuardedExportVoid(__func__, module, [&](IModule* m) { Monitor(m).SetMonitoringCallback(context, callback); });
    }

    bool __stdcall isMonitoringRunningOfModule(IModule* module)
    {
        return GuardedExport(__func__, module, false, [](IModule* m) { return Monitor(m).IsMonitoringRunning(); });
    }
} // extern "C"
