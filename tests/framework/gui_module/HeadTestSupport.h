#pragma once
// What the page tests share: the product machine and product of a page's
// host, scripted, and the sample module with its own page loaded from its
// folder.
#include "framework/include/ModuleExports.h"
#include "framework/include/ProductHostInterfaces.h"

#include <windows.h>

#include <atomic>
#include <vector>

// One product whose states the test sets; it counts what a page asks of it.
class ScriptedMachine : public INorviProductsMachine, public INorviProductState
{
  public:
    int Check(int, int, int) override { return 1; }
    int Resolve(int product, int subModule) override
    {
        ++resolves;
        resolvedProduct = product;
        resolvedSubModule = subModule;
        return 1;
    }
    int Switch(int, int) override { return 1; }
    void Cancel(int product) override
    {
        ++cancels;
        cancelledProduct = product;
    }
    int AddProductHost(CNorviProductHost* host, int) override
    {
        hosts.push_back(host);
        return 1;
    }
    bool IsBusy() override { return false; }
    bool IsProductBusy(int) override { return false; }
    CNorviProduct* GetProduct(int) override { return nullptr; }
    INorviProductState* GetProductState(int index) override { return index == 0 ? this : nullptr; }

    int GetModuleState() override { return moduleState; }
    int GetSubModuleState(int) override { return subModuleState; }
    const NorviResult* GetResultTextByIndex(int) override { return &result; }
    bool IsSubModuleShownOnce(int) override { return shownOnce; }
    void SetSubModuleShownOnce(int, bool shown) override { shownOnce = shown; }

    std::atomic<int> moduleState{0};
    std::atomic<int> subModuleState{0};
    std::atomic<bool> shownOnce{false};
    NorviResult result;
    std::vector<CNorviProductHost*> hosts;
    int resolves = 0;
    int resolvedProduct = -2;
    int resolvedSubModule = -2;
    int cancels = 0;
    int cancelledProduct = -2;
};

// modules\GuiSample\GuiSample.dll of the test programs' folder.
class GuiSampleLibrary
{
  public:
    GuiSampleLibrary();
    ~GuiSampleLibrary();
    GuiSampleLibrary(const GuiSampleLibrary&) = delete;
    GuiSampleLibrary& operator=(const GuiSampleLibrary&) = delete;

    [[nodiscard]] bool Loaded() const { return m_library != nullptr; }
    IModule* Create() const;
    void Destroy(IModule* module) const;
    // Pages made and deleted since the library was loaded.
    void PageCounts(int& created, int& deleted) const;

  private:
    HMODULE m_library = nullptr;
};
