// A monitoring module of the tests' own (testdata\MonitoringSample), built on
// the monitoring base with the monitoring exports, as Heatwatch is: its
// readings come only from the value callback a host sets.
#include "modules/common/monitoring/MonitoringModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"

namespace
{
class CMonitoringSample final : public monitoring::CMonitoringModule
{
  public:
    CMonitoringSample()
    {
        m_title = L"MonitoringSample";
        m_identifier = L"MonitoringSample";
    }
    ~CMonitoringSample() override { StopMonitoring(); }
    void ExecuteCheckInternal(int) override {}
    void ExecuteResolveInternal(int) override {}
};
} // namespace

IModule* NewModule()
{
    return ModuleInstance::New<CMonitoringSample>();
}
