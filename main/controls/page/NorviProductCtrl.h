#pragma once
// One product's page in the tab control's page stack: a header band with the
// product's name, short description, a state headline and a state symbol that
// follow the product's runs, and below it the list of check rows (the
// summary row, one row per sub-module, the manual section's headline before
// the first manual sub-module).
//
//   auto* page = new CNorviProductCtrl(&tabs, machine, productIndex);
//   pageStack.AddItem(page, CNorviProductCtrl::kClassName, true);   // CreateContent builds the rows
//
// The page follows its product from construction to destruction. The
// product's events arrive on worker threads and only post kPageEvent to the
// page's window; the window's thread builds the rows (once) and changes the
// header.
#include "main/controls/page/ProductPageRules.h"
#include "main/controls/rows/CheckRowPage.h"
#include "main/hosting/NorviProductHost.h"
#include "main/window/Messages.h"

#include "framework/gui/ProductEventPoster.h"

#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoCtrlStateCtrl.h"
#include "toolkit/controls/ZoList.h"
#include "toolkit/controls/ZoListItem.h"

class CAltivoTabCtrl;
class CNorviProduct;
class CNorviProductsMachine;

// Shows the message of a page that found no product; replaceable, so tests need no modal box.
using ProductPageErrorBox = void (*)(const CString& text);
ProductPageErrorBox SetProductPageErrorBox(ProductPageErrorBox box);

class CNorviProductCtrl : public CZoCtrl_ListItemCtrl, public ICheckRowPage
{
  public:
    static constexpr wchar_t kClassName[] = L"CNorviProductCtrl";
    static constexpr UINT kRowListId = 2;
    // Posted by the product's events: wParam the ProductEvent, lParam the module index.
    static constexpr UINT kPageEvent = MainMessage::kPageProductEvent;

    // owner: where ShowModuleDetails goes; null in tests of the page alone.
    CNorviProductCtrl(CAltivoTabCtrl* owner, CNorviProductsMachine* machine, int productIndex);
    // Leaves the product's hosts first: an event in delivery has returned by then.
    ~CNorviProductCtrl() override;
    CNorviProductCtrl(const CNorviProductCtrl&) = delete;
    CNorviProductCtrl& operator=(const CNorviProductCtrl&) = delete;

    // The list row.
    void CreateContent() override;
    int GetItemHeight() override;
    bool IsInOrderAfter(CZoCtrl_ListItemCtrl*, int) override { return true; }
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    BOOL PreTranslateMessage(MSG* message) override;

    // ICheckRowPage
    void ShowModuleDetails(int subModuleIndex) override;
    void RefreshRows() override;

    [[nodiscard]] int GetProductIndex() const { return m_productIndex; }
    [[nodiscard]] ProductPage::Band GetBand() const { return m_band; }
    [[nodiscard]] bool AreRowsBuilt() const { return m_rowsBuilt; }
    CZoCtrl_ListCtrl& GetRowList() { return m_rows; }
    CZoCtrl_Label& GetNameLabel() { return m_name; }
    CZoCtrl_Label& GetDescriptionLabel() { return m_description; }
    CZoCtrl_Label& GetHeadline() { return m_headline; }
    CZoCtrl_StateCtrl& GetStateSymbol() { return m_symbol; }
    CZoCtrl_StateCtrl& GetLoading() { return m_loading; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    CWnd* ChildTarget() { return IsDrawnOnParent() ? GetDrawTarget() : this; }
    void BuildRows();
    void OnPageEvent(ProductEvent event, int index);
    // checking: the run is a check, else a resolution; as the event said, since the product's
    // state may have moved on by the time the window's thread reads it.
    void ShowWorking(bool checking);
    void ShowModuleBegin(int index, bool checking);
    void ShowRunEnd();
    void Colour(ProductPage::Band band);
    void CreateHeader();

    CAltivoTabCtrl* m_owner;
    CNorviProductsMachine* m_machine;
    int m_productIndex;
    CNorviProduct* m_product = nullptr;
    const NorviModuleInfo* m_info = nullptr;
    bool m_rowsBuilt = false;
    ProductPage::Band m_band = ProductPage::Band::kYellow;
    ProductEventPoster m_events{
        *this, kPageEvent,
        ProductEventPoster::Mask({ProductEvent::kLoadEnd, ProductEvent::kCheckBegin, ProductEvent::kCheckEnd,
                                  ProductEvent::kSolveBegin, ProductEvent::kSolveEnd})};

    CZoCtrl_Image m_background;
    CZoCtrl_Label m_name;
    CZoCtrl_Label m_description;
    CZoCtrl_Label m_headline;
    CZoCtrl_StateCtrl m_symbol;
    CZoCtrl_StateCtrl m_loading;
    CZoCtrl_ListCtrl m_rows;
};
