#pragma once
// Entry points 15 to 20 of a monitoring module DLL (MonitoringExports.def):
// a host built elsewhere drives the monitoring loop through them without
// knowing the class. The first argument is the object CreateInstanceOfModule
// made; an object that is no monitoring module answers false.
#include "framework/include/ModuleInterfaces.h"
#include "modules/common/monitoring/MonitoringModule.h"

extern "C"
{
    bool __stdcall StartMonitoringOfModule(IModule* module);
    bool __stdcall StopMonitoringOfModule(IModule* module);
    void __stdcall SetMonitoringIntervalOfModule(IModule* module, unsigned int milliseconds);
    void __stdcall SetWarningCallBackOfModule(IModule* module, void* context,
                                              monitoring::CMonitoringModule::WarningCallback callback, float threshold);
    void __stdcall SetMonitoringCallBackOfModule(IModule* module, void* context,
                                                 monitoring::CMonitoringModule::ValueCallback callback);
    bool __stdcall isMonitoringRunningOfModule(IModule* module);
}
