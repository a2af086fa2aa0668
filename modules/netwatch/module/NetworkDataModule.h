#pragma once
// What the network monitor measures, in bytes per second over all interfaces:
// the rates of its last sample. Deleting through this interface destroys the
// whole module object.
#include <cstdint>

namespace netwatch
{
class INetworkDataModule
{
  public:
    virtual ~INetworkDataModule() = default;
    [[nodiscard]] virtual uint32_t GetSendRate() = 0;
    [[nodiscard]] virtual uint32_t GetReceiveRate() = 0;
};
} // namespace netwatch
