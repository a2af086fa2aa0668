#pragma once
// Offered by the outside modules the tray program starts with itself and stops
// at its end (the VirevuRozi and VidaZuzevUdiruv modules): CreateGUICtrl starts
// the module's own work, DestroyGUICtrl ends it, and a second DestroyGUICtrl
// does nothing. Hosts reach it by dynamic_cast from the IModule pointer.
class CZoCtrl;

class IOutsideModule
{
  public:
    virtual ~IOutsideModule() = default;
    // The tray passes two zeros; the control, when the module has one, stays the module's.
    virtual CZoCtrl* CreateGUICtrl(int reserved, int reserved2) = 0;
    virtual void DestroyGUICtrl() = 0;
};
