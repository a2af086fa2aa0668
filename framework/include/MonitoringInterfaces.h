#pragma once
// Offered by monitoring modules (type bits 0x40 monitoring and 2 progress):
// a module that takes a new reading every period and reports each through its
// progress callback, where the host reads GetResultLevel(-1) and
// GetResultText. Hosts reach it by dynamic_cast from the IModule pointer,
// only after testing bit 0x40:
//
//   module->SetProgressCallback(OnReading, host);     // set before the start
//   monitor->SetMonitoringInterval(2000);             // optional: its own period otherwise
//   monitor->StartMonitoring(nullptr, 0);
//   ... OnReading(host, &percent, text, length) on the module's monitoring thread ...
//   monitor->StopMonitoring();                        // returns after the last callback
//   then DestroyInstanceOfModule and free the DLL
class IMonitoringModule
{
  public:
    virtual ~IMonitoringModule() = default;
    // The period between two readings; takes effect with the next one.
    virtual void SetMonitoringInterval(int milliseconds) = 0;
    // Starts the monitoring thread; false when it could not start. A second
    // start while it runs does nothing and answers true.
    virtual bool StartMonitoring(const wchar_t* text, int length) = 0;
    // Ends the monitoring thread and waits for it: no callback comes afterwards.
    virtual void StopMonitoring() = 0;
};
