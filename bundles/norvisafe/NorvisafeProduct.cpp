// Norvisafe: the safety product. Its object is the bundle module filled with
// this product's identity, images and sub-modules.
#include "bundles/common/ProductDescription.h"

namespace
{
// Fills the description by position, so the order of the braces decides which field each value
// reaches.
ProductDescription Norvisafe()
{
    // The six module icons are cut from one column of 35 by 35 squares, each top being the
    // previous bottom: the first starts at 269, the last at 269 + 5 * 35 = 444. Moving one entry's
    // rectangle without the others breaks that stacking.
    return {L"norvisafe",
            L"%pro4%",
            {L"PRODUCT_ICON_NORVISAFE", {0, 370, 72, 438}},
            {L"PRODUCT_LOGO_NORVISAFE", {0, 478, 128, 495}},
            {L"PRODUCT_MENULOGO_NORVISAFE", {0, 139, 24, 158}},
            {
                {{L"Webscrub", SubModuleKind::kResolved, 0x21, -1},
                 {L"MODULEICON_RECT_BROWSERCLEANER", {336, 269, 371, 304}}},
                {{L"DeletedFileShredderModule", SubModuleKind::kListedOnly, 0x56, -1},
                 {L"MODULEICON_RECT_DELETEDFILESSHREDDER", {336, 304, 371, 339}}},
                {{L"Drivefresh", SubModuleKind::kChecked, 0x32, -1},
                 {L"MODULEICON_RECT_DRIVERUPDATE", {336, 339, 371, 374}}},
                {{L"Softrefresh", SubModuleKind::kChecked, 0x32, -1},
                 {L"MODULEICON_RECT_SOFTWAREUPDATE", {336, 374, 371, 409}}},
                {{L"Filerescue", SubModuleKind::kListedOnly, 0x76, -1},
                 {L"MODULEICON_RECT_UNDELETE", {336, 409, 371, 444}}},
                {{L"Appremover", SubModuleKind::kChecked, 0x32, -1},
                 {L"MODULEICON_RECT_UNINSTALLER", {336, 444, 371, 479}}},
            }};
}

class CNorviSafeProduct final : public CDescribedProduct
{
  public:
    // The description is handed over during construction, so the object is complete before
    // NewProduct returns it.
    CNorviSafeProduct() { Describe(Norvisafe()); }
};
} // namespace

CNorviProductModule* NewProduct()
{
    // Each call allocates a fresh object and keeps no pointer to it here.
    return new CNorviSafeProduct;
}
