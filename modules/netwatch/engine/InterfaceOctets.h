#pragma once
// The machine's traffic so far: the received and sent octets of every row of
// the interface table, summed in 64 bits. Nothing when the table cannot be
// read or holds no rows.
#include "modules/netwatch/engine/TrafficRates.h"

#include <optional>

namespace netwatch
{
[[nodiscard]] std::optional<OctetSums> ReadInterfaceOctets();
} // namespace netwatch
