#pragma once
// What a product class tells the bundle module about its product: identity,
// image parts and the listed sub-modules. Rectangles are looked up by style
// key, each with its coded default.
#include "bundles/common/NorviProductModule.h"

#include <vector>

struct StyledRect
{
    const wchar_t* styleKey;
    ProductRect defaultRect;
};

struct SubModuleDescription
{
    SubModuleEntry entry;
    StyledRect icon;
};

struct ProductDescription
{
    const wchar_t* identifier;
    const wchar_t* title; // a product placeholder such as "%pro3%", kept unexpanded
    StyledRect icon;
    StyledRect logo;
    StyledRect menuIcon;
    std::vector<SubModuleDescription> subModules;
};

// The style store's rectangle for the key. The control toolkit's styler is not
// part of this build, so this is always the coded default.
ProductRect StyleRect(const StyledRect& styled);

// The base of both product classes: fills the bundle module from a description.
class CDescribedProduct : public CNorviProductModule
{
  protected:
    CDescribedProduct();
    ~CDescribedProduct() override;

    // Identity, the texts of the bundle's own Texts.ini section, the image parts
    // and the sub-module list, in this order.
    void Describe(const ProductDescription& description);
};

// Defined by each bundle DLL: a new object of its product class. May throw.
CNorviProductModule* NewProduct();
