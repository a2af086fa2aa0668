// The mobile cleaner's module object. Cleaning a phone needs the outside
// device library, which this installation does not have, so no device is ever
// seen: a check honestly finds nothing (level 0, the texts say that no device
// is connected) and there is no resolve. Its type offers only results,
// progress and the check, so a bundle never asks it to resolve.
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleTypes.h"
#include "framework/module/CheckModule.h"
#include "framework/module/ModuleInstance.h"

#include "foundation/paths/LocalizedTexts.h"

#include <string>

namespace
{
constexpr wchar_t kIdentifier[] = L"VidiriRurozEdovev";
constexpr int kType = ModuleType::kResults | ModuleType::kProgress | ModuleType::kCheck;
constexpr double kStart = 0.0;
constexpr double kDone = 100.0;

std::wstring Text(const wchar_t* key)
{
    return LoadLocalizedString(CString(key), true, CString(kIdentifier)).GetString();
}

class CMobileModule final : public CCheckModule
{
  public:
    CMobileModule()
    {
        m_identifier = kIdentifier;
        m_title = Text(L"IDS_TITLE");
        m_description = Text(L"IDS_DESCRIPTION");
        m_descriptionHeader = Text(L"IDS_DESCRIPTION_HEADER");
        m_checkBtnTitle = Text(L"IDS_CHECK_BTN_TITLE");
        m_checkAgainBtnTitle = Text(L"IDS_CHECK_AGAIN_BTN_TITLE");
        // The tray program would find no device either: a round trip would only add its wait.
        SetRunsStayLocal(true);
        // A check that takes no time reports its two steps as they come; smoothing would only stretch it.
        SetProgressSmoothing(false);
    }

    int GetModuleType() override { return kType; }

    void ExecuteCheckInternal(int) override
    {
        if (!SetProgress(kStart))
            return;
        SetResult({0.0, Text(L"IDS_RESULT_NO_DEVICE"), Text(L"IDS_RESULT_DESC_NO_DEVICE"),
                   Text(L"IDS_RESULT_DETA_NO_DEVICE")});
        SetProgress(kDone);
    }

    // Not offered by the type; a host that calls it anyway changes nothing.
    void ExecuteResolveInternal(int) override {}
};
} // namespace

IModule* NewModule()
{
    return ModuleInstance::New<CMobileModule>();
}
