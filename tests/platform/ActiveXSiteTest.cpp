// The ActiveX control site with a stand-in control of ours handed through the
// class-factory seam: in-place activation, sizing, calls by name, the event
// sink, and a teardown after which no reference is left on either side.
#include "platform/ActiveXSite.h"
#include "tests/platform/LayerTestSupport.h"
#include "tests/support/FakeActiveXControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class ActiveXSiteTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!LayerTest::HasDisplay())
            return;
        m_container = CreateWindowExW(0, L"STATIC", L"container", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 400, 300, nullptr,
                                      nullptr, nullptr, nullptr);
        ASSERT_NE(m_container, nullptr);
    }
    void TearDown() override
    {
        if (m_container != nullptr)
            DestroyWindow(m_container);
    }

    static RECT ChildRect(HWND child)
    {
        RECT placed{};
        GetWindowRect(child, &placed);
        MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&placed), 2);
        return placed;
    }

    ComApartment m_apartment{COINIT_APARTMENTTHREADED};
    HWND m_container = nullptr;
};

bool SameRect(const RECT& a, const RECT& b)
{
    return EqualRect(&a, &b) != FALSE;
}
} // namespace

TEST_F(ActiveXSiteTest, TheControlLivesInPlaceAnswersByNameAndLetsEveryReferenceGo)
{
    REQUIRE_DISPLAY();
    TestSupport::FakeActiveXFactory factory;
    CActiveXSite* site = CActiveXSite::Make();
    ASSERT_EQ(site->Create(m_container, RECT{0, 0, 200, 100}, &factory), S_OK) << site->Failure().c_str();
    EXPECT_TRUE(site->IsInPlaceActive());
    // The site first (the control asks for it), then activation, where the control reads the ambient user mode.
    EXPECT_EQ(factory.Calls(), (std::vector<std::wstring>{L"SetClientSite", L"DoVerb -5", L"UserMode true",
                                                          L"SetObjectRects 0,0,200,100"}));
    const HWND control = factory.ControlWindow();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetParent(control), m_container);
    EXPECT_TRUE(SameRect(ChildRect(control), RECT{0, 0, 200, 100}));

    site->SetRect(RECT{0, 40, 400, 300});
    EXPECT_TRUE(SameRect(ChildRect(control), RECT{0, 40, 400, 300}));

    factory.ClearCalls();
    Variant address = Variant::Text(L"https://news.example/page");
    Variant flags, target, postData, headers;
    EXPECT_EQ(site->Call(L"Navigate", {&address, &flags, &target, &postData, &headers}), S_OK);
    EXPECT_EQ(site->Call(L"Stop", {}), S_OK);
    EXPECT_EQ(site->Put(L"Silent", Variant::Bool(true)), S_OK);
    // A member the control lacks is an error code, not a call.
    EXPECT_EQ(site->Call(L"GoHome", {}), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(factory.Calls(), (std::vector<std::wstring>{L"Navigate https://news.example/page empty empty empty empty",
                                                          L"Stop", L"Silent true"}));

    std::vector<DISPID> events;
    ASSERT_EQ(site->Advise(TestSupport::FakeActiveXFactory::kEventsIid,
                           [&](DISPID id, DISPPARAMS& parameters) {
                               events.push_back(id);
                               *parameters.rgvarg[3].pboolVal = VARIANT_TRUE;
                           }),
              S_OK);
    EXPECT_TRUE(factory.FireNewWindow3(L"https://news.example/other"));
    EXPECT_EQ(events, std::vector<DISPID>{273});

    factory.ClearCalls();
    site->Teardown();
    EXPECT_EQ(factory.Calls(),
              (std::vector<std::wstring>{L"Unadvise", L"InPlaceDeactivate", L"Close", L"SetClientSite null"}));
    EXPECT_FALSE(site->IsActive());
    EXPECT_FALSE(site->IsInPlaceActive());
    EXPECT_EQ(factory.Alive(), 0);
    EXPECT_EQ(factory.ExtraReferences(), 0);
    EXPECT_FALSE(IsWindow(control));
    // Only the caller's own reference is left on the site.
    EXPECT_EQ(site->AddRef(), 2u);
    EXPECT_EQ(site->Release(), 1u);
    // A second teardown finds nothing to do; calls after it fail cleanly.
    site->Teardown();
    EXPECT_EQ(site->Call(L"Stop", {}), E_NOINTERFACE);
    EXPECT_EQ(site->Release(), 0u);
}

TEST_F(ActiveXSiteTest, AControlThatCannotBeMadeLeavesNothingAndNamesTheStep)
{
    REQUIRE_DISPLAY();
    TestSupport::FakeActiveXFactory nothing(TestSupport::FakeActiveXFactory::Makes::kNothing);
    CActiveXSite* site = CActiveXSite::Make();
    EXPECT_EQ(site->Create(m_container, RECT{0, 0, 10, 10}, &nothing), REGDB_E_CLASSNOTREG);
    EXPECT_NE(site->Failure().find(L"the control could not be made (0x80040154)"), std::wstring::npos)
        << site->Failure().c_str();
    EXPECT_FALSE(site->IsActive());
    EXPECT_EQ(site->Advise(TestSupport::FakeActiveXFactory::kEventsIid, [](DISPID, DISPPARAMS&) {}), E_UNEXPECTED);
    EXPECT_EQ(nothing.ExtraReferences(), 0);
    EXPECT_EQ(site->Release(), 0u);
}
