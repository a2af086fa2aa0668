#pragma once
// The follow-up program's job: created before the restart so that the
// program runs at the next logon, looked for and deleted after it. Each
// function makes its own CUniTask and logs into the engine's trace log.
#include "modules/common/regtools/MyLogfile.h"

#include <windows.h>

#include <string>

namespace hivetidy
{

struct MonitoringTaskOptions
{
    // Empty: the local time now.
    SYSTEMTIME now{};
};

// 1 when saved, 0 when the scheduler refused it; the version reader's answer
// (2 or less) when the program has no usable version resource, and then no
// job is made. The job runs program "/Name: "<name>"" at logon, interactive
// and only while the user is logged on, from now to 1 January 100 years on.
int CreateMonitoringTask(const std::wstring& program, const std::wstring& name, regtools::MyLogfile& log,
                         const MonitoringTaskOptions& options = {});
// True when the job was deleted.
bool DeleteMonitoringTask(const std::wstring& name, regtools::MyLogfile& log);
[[nodiscard]] bool IsMonitoringTaskPresent(const std::wstring& name);

} // namespace hivetidy
