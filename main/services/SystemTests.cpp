/*
 * Tells whether the machine is virtual, judged by the model text WMI reports, or a tablet PC, and
 * repairs text decoded with the wrong code page.
 */
#include "main/services/SystemTests.h"

#include "foundation/identity/WmiConnection.h"
#include "foundation/text/TextConversion.h"

#include <windows.h>

#include <vector>

namespace
{
// Kept in upper case, because the model is raised to upper case before the search.
const wchar_t* const kVirtualModels[] = {L"VIRTUAL MACHINE", L"VMWARE VIRTUAL PLATFORM", L"KVM", L"VIRTUALBOX"};

bool ProbeVirtualMachine()
{
    CWmiConnection wmi;
    std::vector<WmiRow> rows;
    if (!wmi.IsConnected() || !wmi.Query(L"SELECT * FROM Win32_ComputerSystem", &rows) || rows.empty())
        return false;
    return IsVirtualMachineModel(rows[0].GetValueText(L"Model"));
}
} // namespace

bool IsVirtualMachineModel(const CString& model)
{
    CString upper = model;
    MakeUpperText(upper);
    // A name may stand anywhere in the model, so text before or after it does not matter.
    for (const wchar_t* name : kVirtualModels)
        if (wcsstr(upper.GetString(), name))
            return true;
    return false;
}

bool IsVirtualMachine()
{
    // WMI is asked on the first call only; later calls return the stored answer.
    static const bool virtualMachine = ProbeVirtualMachine();
    return virtualMachine;
}

bool IsTabletPC()
{
    return GetSystemMetrics(SM_TABLETPC) != 0;
}

CString RedecodeAsUtf8(const CString& text)
{
    // Works only as far as TextToAnsi turns each character back into its original byte.
    return Utf8ToText(TextToAnsi(text));
}
