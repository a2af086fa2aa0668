/*
 * Fills the base module's identity, texts and image parts from one description, then adds its
 * sub-modules in list order. The constructor starts the shared library before a derived
 * constructor can call Describe, and the destructor shuts it down.
 */
#include "bundles/common/ProductDescription.h"

#include "foundation/paths/LocalizedTexts.h"
#include "toolkit/SharedLibrary.h"

namespace
{
std::wstring Localized(const wchar_t* key)
{
    // The returned wstring copies the characters before the temporary string is destroyed.
    return LoadLocalizedString(key, true).GetString();
}
} // namespace

ProductRect StyleRect(const StyledRect& styled)
{
    return styled.defaultRect;
}

CDescribedProduct::CDescribedProduct()
{
    InitSharedLibrary();
}

CDescribedProduct::~CDescribedProduct()
{
    ShutdownSharedLibrary();
}

void CDescribedProduct::Describe(const ProductDescription& description)
{
    // Identifier and title must not be null, because std::wstring copies from both pointers.
    m_identifier = description.identifier;
    m_title = description.title;
    m_shortDescription = Localized(L"IDS_SHORTDESC");
    m_description = Localized(L"IDS_DESC");
    m_descriptionHeader = Localized(L"IDS_DESC_HEADER");
    m_checkBtnTitle = Localized(L"IDS_BTN_CHECK");
    m_resolveBtnTitle = Localized(L"IDS_BTN_SOLVE");
    m_checkAgainBtnTitle = Localized(L"IDS_BTN_CHECK_AGAIN");
    m_images.icon = StyleRect(description.icon);
    m_images.logo = StyleRect(description.logo);
    m_images.menuIcon = StyleRect(description.menuIcon);
    for (const SubModuleDescription& subModule : description.subModules)
        AddSubModule(subModule.entry, StyleRect(subModule.icon));
}
