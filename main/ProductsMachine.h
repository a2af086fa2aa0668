#pragma once
// The product machine as the start-up and the main dialog drive it. No
// product bundles are hosted yet: the machine has no hosts and is never busy,
// so every wait on it ends at once.
class CNorviProductsMachine
{
  public:
    // Cancels the running actions of a product (-1: of all).
    void Cancel(int product) { (void)product; }
    // Asks every product to drop its hosts; HasNoHosts tells when they have.
    void RemoveAllHostsAsync() {}
    [[nodiscard]] bool HasNoHosts() const { return true; }
    [[nodiscard]] bool IsBusy() const { return false; }
};
