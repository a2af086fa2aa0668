#pragma once
// The machine's traffic so far: the index and the received and sent octets of
// every row of the interface table. Nothing when the table cannot be read or
// holds no rows.
#include "modules/netwatch/engine/TrafficRates.h"

#include <optional>

namespace netwatch
{
[[nodiscard]] std::optional<CounterTable> ReadInterfaceOctets();
} // namespace netwatch
