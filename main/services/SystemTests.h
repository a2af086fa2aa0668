#pragma once
// Tests of the machine the program runs on, and a text repair.
#include "platform/PlatformString.h"

// Kept for the process: the WMI computer model names a virtual machine.
// False for the rest of the process when WMI cannot be reached.
[[nodiscard]] bool IsVirtualMachine();
// "Virtual Machine", "VMware Virtual Platform", "KVM" or "VirtualBox" in any letter case.
[[nodiscard]] bool IsVirtualMachineModel(const CString& model);
[[nodiscard]] bool IsTabletPC();
// Text whose characters are UTF-8 bytes, one each, decoded as UTF-8.
CString RedecodeAsUtf8(const CString& text);
