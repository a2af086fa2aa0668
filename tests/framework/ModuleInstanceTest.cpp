// How a module DLL hands out its object: a new one per create or the DLL's one,
// each create with the caller's reference, the last destroy deleting it. The
// objects live in this process, so the framework's live count sees them.
#include "framework/module/ModuleInstance.h"

#include "framework/module/CheckModule.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{
class Tagged : public CCheckModule
{
  public:
    explicit Tagged(int tag) : m_tag(tag) {}
    void ExecuteCheckInternal(int) override {}
    void ExecuteResolveInternal(int) override {}
    [[nodiscard]] int Tag() const { return m_tag; }

  private:
    int m_tag;
};

class PerCreate final : public Tagged
{
    using Tagged::Tagged;
};

class PerDll final : public Tagged
{
    using Tagged::Tagged;
};

// Its destructor waits until the test lets it go on, so a create can arrive while the last destroy runs.
class SlowToEnd final : public Tagged
{
  public:
    using Tagged::Tagged;
    ~SlowToEnd() override
    {
        SetEvent(s_entered);
        WaitForSingleObject(s_goOn, INFINITE);
    }
    static HANDLE s_entered;
    static HANDLE s_goOn;
};
HANDLE SlowToEnd::s_entered = nullptr;
HANDLE SlowToEnd::s_goOn = nullptr;

class Throwing final : public Tagged
{
  public:
    explicit Throwing(bool fail) : Tagged(0)
    {
        if (fail)
            throw std::runtime_error("cannot be made");
    }
};

int TagOf(IModule* module)
{
    return static_cast<Tagged*>(static_cast<CCheckModule*>(static_cast<IUndoResolveModule*>(module)))->Tag();
}
} // namespace

TEST(ModuleInstance, EachCreateHoldsOneReferenceAndOnlyTheLastDestroyDeletes)
{
    struct Case
    {
        const char* name;
        std::function<IModule*(int tag)> create;
        bool sameObject;
    };
    const Case cases[] = {
        {"a new object per create", [](int tag) { return ModuleInstance::New<PerCreate>(tag); }, false},
        {"one object per DLL", [](int tag) { return ModuleInstance::Shared<PerDll>(tag); }, true},
    };
    const int before = CCheckModule::LiveModuleCount();
    for (const Case& c : cases)
    {
        IModule* first = c.create(1);
        ASSERT_NE(first, nullptr) << c.name;
        EXPECT_EQ(first->GetRefCount(), 1) << c.name;
        IModule* second = c.create(2);
        EXPECT_EQ(second == first, c.sameObject) << c.name;
        EXPECT_EQ(TagOf(second), c.sameObject ? 1 : 2) << c.name << ": a later create's arguments are not used";
        EXPECT_EQ(first->GetRefCount(), c.sameObject ? 2 : 1) << c.name;

        // A holder that hands the object on adds that holder's reference.
        first->AddRef();
        ModuleInstance::Release(first);
        ModuleInstance::Release(second);
        ASSERT_EQ(CCheckModule::LiveModuleCount(), before + 1) << c.name << ": the object handed on still lives";
        EXPECT_EQ(first->GetRefCount(), 1) << c.name;
        EXPECT_EQ(TagOf(first), 1) << c.name;
        ModuleInstance::Release(first);
        EXPECT_EQ(CCheckModule::LiveModuleCount(), before) << c.name;
    }
}

TEST(ModuleInstance, TheDllsObjectIsLentOnlyWhileAHolderKeepsItAndMadeAnewAfterTheLast)
{
    const int before = CCheckModule::LiveModuleCount();
    EXPECT_EQ(ModuleInstance::Live<PerDll>(), nullptr);
    IModule* module = ModuleInstance::Shared<PerDll>(1);
    EXPECT_EQ(static_cast<IUndoResolveModule*>(ModuleInstance::Live<PerDll>()), module);
    EXPECT_EQ(ModuleInstance::Live<SlowToEnd>(), nullptr) << "each module class has its own object";
    ModuleInstance::Release(module);
    EXPECT_EQ(ModuleInstance::Live<PerDll>(), nullptr);
    EXPECT_EQ(CCheckModule::LiveModuleCount(), before);

    IModule* again = ModuleInstance::Shared<PerDll>(2);
    EXPECT_EQ(TagOf(again), 2) << "a create after the last destroy makes a new object";
    EXPECT_EQ(again->GetRefCount(), 1);
    ModuleInstance::Release(again);
}

TEST(ModuleInstance, AnObjectThatCannotBeMadeLeavesNothingForTheNextCreate)
{
    EXPECT_THROW((void)ModuleInstance::Shared<Throwing>(true), std::runtime_error);
    EXPECT_EQ(ModuleInstance::Live<Throwing>(), nullptr);
    IModule* module = ModuleInstance::Shared<Throwing>(false);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetRefCount(), 1);
    ModuleInstance::Release(module);
}

// The DLL's object is forgotten in the same step as its last reference: a
// create that comes while the object is being deleted never gets it.
TEST(ModuleInstance, ACreateDuringTheLastDestroyGetsANewObject)
{
    SlowToEnd::s_entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SlowToEnd::s_goOn = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    IModule* dying = ModuleInstance::Shared<SlowToEnd>(1);
    std::thread destroyer([dying] { ModuleInstance::Release(dying); });
    if (WaitForSingleObject(SlowToEnd::s_entered, TestSupport::kHangGuardMs) != WAIT_OBJECT_0)
    {
        SetEvent(SlowToEnd::s_goOn);
        destroyer.join();
        FAIL() << "the last destroy never reached the destructor";
    }

    IModule* fresh = ModuleInstance::Shared<SlowToEnd>(2);
    // The dying object is still allocated, so only the same object has its address.
    const bool gotTheDyingObject = fresh == dying;
    EXPECT_FALSE(gotTheDyingObject);
    SetEvent(SlowToEnd::s_goOn);
    destroyer.join();
    if (!gotTheDyingObject)
    {
        EXPECT_EQ(TagOf(fresh), 2);
        EXPECT_EQ(fresh->GetRefCount(), 1);
        ModuleInstance::Release(fresh);
    }
    CloseHandle(SlowToEnd::s_entered);
    CloseHandle(SlowToEnd::s_goOn);
    SlowToEnd::s_entered = nullptr;
    SlowToEnd::s_goOn = nullptr;
}
