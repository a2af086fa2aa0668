#include "modules/netwatch/engine/InterfaceOctets.h"

#include <windows.h>

#include <iphlpapi.h>

#include <vector>

namespace netwatch
{
namespace
{
// A table with room for one row: most machines ask for more, and the answer tells how much.
constexpr ULONG kProbeBytes = 864;
} // namespace

std::optional<CounterTable> ReadInterfaceOctets()
{
    ULONG size = kProbeBytes;
    std::vector<BYTE> buffer(size);
    DWORD status = GetIfTable(reinterpret_cast<MIB_IFTABLE*>(buffer.data()), &size, FALSE);
    if (status == ERROR_INSUFFICIENT_BUFFER)
    {
        buffer.assign(size, 0);
        status = GetIfTable(reinterpret_cast<MIB_IFTABLE*>(buffer.data()), &size, FALSE);
    }
    const auto* table = reinterpret_cast<const MIB_IFTABLE*>(buffer.data());
    if (status != NO_ERROR || table->dwNumEntries == 0)
        return std::nullopt;
    CounterTable rows;
    rows.reserve(table->dwNumEntries);
    for (DWORD i = 0; i < table->dwNumEntries; ++i)
        rows.push_back(
            InterfaceCounters{table->table[i].dwIndex, table->table[i].dwInOctets, table->table[i].dwOutOctets});
    return rows;
}
} // namespace netwatch
