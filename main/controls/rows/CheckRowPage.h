#pragma once
// What a check row asks of the page that lists it: open a sub-module's
// details page, and let every row of the page apply its rules again (after a
// sub-module was enabled or disabled).
class ICheckRowPage
{
  public:
    virtual void ShowModuleDetails(int subModuleIndex) = 0;
    virtual void RefreshRows() = 0;

  protected:
    // Not deleted through this interface: the page owns its rows, not the other way round.
    ~ICheckRowPage() = default;
};
