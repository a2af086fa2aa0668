#pragma once
// A module's vidararid task, driven by the tray's vidararid host. The module
// object owns its tasks and deletes them through this interface.
class IVidaZuzevUdiruv
{
public:
    virtual ~IVidaZuzevUdiruv() = default;
};
