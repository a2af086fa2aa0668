#pragma once
// The settings value "REPORTDLG": whether summary reports open the report
// dialog (default on). Read and written through the dialog services, like the
// settings dialog's check box that shows the same value.

[[nodiscard]] bool IsReportDialogEnabled();
// False (and a trace line) when the value was not stored.
bool SetReportDialogEnabled(bool enabled);
