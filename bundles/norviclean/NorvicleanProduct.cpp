// Norviclean: the cleaning product. Its object is the bundle module filled
// with this product's identity, images and sub-modules.
#include "bundles/common/ProductDescription.h"

#include "foundation/paths/InstallConfig.h"

namespace
{
// An installation under this settings key resolves the registry by hand.
constexpr wchar_t kManualRegistryRegKey[] = L"dunmore_booster";

SubModuleDescription RegistryCleaner()
{
    // The comparison ignores case, so Dunmore_Booster selects the manual entry too. The setting is
    // read anew for each product object and stays fixed for that object.
    const bool manual = ReadInstallCfgString(L"install", L"RegKey", L"").CompareNoCase(kManualRegistryRegKey) == 0;
    // Manual gives kChecked with 0x31, otherwise kResolved with 0x21; the two flag values differ
    // only in bit 0x10.
    return {{L"Regscrub", manual ? SubModuleKind::kChecked : SubModuleKind::kResolved, manual ? 0x31 : 0x21, -1},
            {L"MODULEICON_RECT_REGISTRYCLEANER", {196, 374, 231, 409}}};
}

ProductDescription Norviclean()
{
    // Describe adds the sub-modules in the order of these rows, so Regscrub is the fourth.
    // Rectangles hold edges, not sizes: the product icon's 0, 203, 75, 276 is 75 wide and 73 high.
    return {L"norviclean",
            L"%pro3%",
            {L"PRODUCT_ICON_NORVICLEAN", {0, 203, 75, 276}},
            {L"PRODUCT_LOGO_NORVICLEAN", {0, 442, 146, 459}},
            {L"PRODUCT_MENULOGO_NORVICLEAN", {0, 87, 24, 107}},
            {
                {{L"Junksweep", SubModuleKind::kResolved, 0x21, -1},
                 {L"MODULEICON_RECT_TRASHFILECLEANER", {196, 269, 231, 304}}},
                {{L"PowerSaverModule", SubModuleKind::kResolved, 0x21, -1},
                 {L"MODULEICON_RECT_POWERSAVER", {196, 304, 231, 339}}},
                {{L"RecycleBinShredderModule", SubModuleKind::kResolved, 0x01, -1},
                 {L"MODULEICON_RECT_RECYCLEBINSHREDDER", {196, 339, 231, 374}}},
                RegistryCleaner(),
                {{L"Hivetidy", SubModuleKind::kChecked, 0x11, -1},
                 {L"MODULEICON_RECT_REGISTRYDEFRAG", {196, 444, 231, 479}}},
                {{L"Dataminder", SubModuleKind::kListedOnly, 0x76, -1},
                 {L"MODULEICON_RECT_DATAMANAGER", {196, 409, 231, 444}}},
                {{L"VidiriRurozEdovev", SubModuleKind::kChecked, 0x95, -1},
                 {L"MODULEICON_RECT_MOBILECLEAN", {266, 269, 301, 304}}},
            }};
}

class CNorviCleanProduct final : public CDescribedProduct
{
  public:
    // The base constructor has finished here, so if Describe throws, the base destructor still
    // runs and shuts the shared library down.
    CNorviCleanProduct() { Describe(Norviclean()); }
};
} // namespace

CNorviProductModule* NewProduct()
{
    // The caller receives a raw pointer that nothing here keeps. If the constructor throws, the
    // memory is freed and the exception reaches the caller.
    return new CNorviCleanProduct;
}
