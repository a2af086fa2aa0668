#include "modules/skeleton/page/SkeletonPage.h"

#include "modules/common/checkdetails/view/DefaultCheckModuleGUICtrl.h"

#include "toolkit/styles/StyleLookup.h"

namespace skeleton
{
namespace
{
// The module's icon in the style's picture. The skeleton has none there, so its
// page shows no icon; a copy adds its rectangle to the style file under its key.
constexpr wchar_t kIconStyleKey[] = L"MODULEICON_RECT_SKELETON";
constexpr RECT kNoIcon = {0, 0, 0, 0};
} // namespace

CZoCtrl* NewPage(CCheckModule* module, CCheckDetails* details)
{
    return new CDefaultCheckModuleGUICtrl(module, details, GetStyleRect(kIconStyleKey, kNoIcon));
}
} // namespace skeleton
