#pragma once
// How long an address handed to the shell or a browser may be. The shell's
// own URL calls stop at 2,083 characters and browsers at about 2,048; past
// them a shell may crash rather than refuse (an address of 2,100 characters
// from the news service ended the tray's process), so every place that hands
// an address to ShellExecute or to a browser refuses a longer one first.
#include <cstddef>
#include <string_view>

constexpr size_t kMaxHandedAddressChars = 2048;

// True when the address, as it is handed over, is no longer than that.
[[nodiscard]] constexpr bool IsHandableAddressLength(std::wstring_view address)
{
    return address.size() <= kMaxHandedAddressChars;
}
