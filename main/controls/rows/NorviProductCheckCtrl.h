#pragma once
// One row of a product page: the row of one sub-module (icon, title, level
// bar, result, one action button that is scan, solve or cancel, a menu and a
// details button), the product's summary row (headline, column headings and
// the big scan-all, solve-all and cancel buttons), or the headline row of the
// manual section.
//
//   auto* row = new CNorviProductCheckCtrl(&page, &machine, product, subModule, CheckRow::kModuleRow);
//   list.AddItem(row, CNorviProductCheckCtrl::kClassName, true);     // CreateContent, first refresh
//
// The row follows its product from construction to destruction. Product
// events arrive on the machine's or a bundle's thread and only post
// kProductEvent to the row's window; the window's thread applies the rules
// (CheckRowRules.h). Clicks queue Check, Resolve or Cancel on the machine.
#include "main/controls/rows/CheckRowPage.h"
#include "main/controls/rows/CheckRowRules.h"
#include "main/hosting/NorviProductHost.h"
#include "main/hosting/NorviProductsMachine.h"
#include "main/window/Messages.h"
#include "toolkit/controls/Messages.h"

#include "framework/gui/ProductEventPoster.h"

#include "platform/WaitCursor.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoComboBox.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoListItem.h"
#include "toolkit/controls/ZoProgressBar.h"

#include <array>
#include <atomic>
#include <memory>

// Shows the message of a row that found no product; replaceable, so tests need no modal box.
using CheckRowErrorBox = void (*)(const CString& text);
CheckRowErrorBox SetCheckRowErrorBox(CheckRowErrorBox box);
// Opens the reports folder in the shell; replaceable, so tests start no shell window.
using CheckRowFolderOpener = void (*)(const CString& folder);
CheckRowFolderOpener SetCheckRowFolderOpener(CheckRowFolderOpener opener);

class CNorviProductCheckCtrl : public CZoCtrl_ListItemCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CNorviProductCheckCtrl";
    static constexpr UINT kSolveId = 3125;
    static constexpr UINT kCancelId = 3126;
    static constexpr UINT kMoreId = 3127;
    static constexpr UINT kScanId = 3128;
    static constexpr UINT kMenuId = 3129;
    static constexpr UINT kMenuChosen = ControlMessage::kComboItemChosen;
    static constexpr UINT kMenuRebuild = MainMessage::kRowMenuRebuild;
    // Posted by the product's events: wParam the ProductEvent, lParam the module index.
    static constexpr UINT kProductEvent = MainMessage::kRowProductEvent;

    CNorviProductCheckCtrl(ICheckRowPage* page, CNorviProductsMachine* machine, int productIndex, int subModuleIndex,
                           int kind);
    // Leaves the product's hosts first: an event in delivery has returned by then.
    ~CNorviProductCheckCtrl() override;
    CNorviProductCheckCtrl(const CNorviProductCheckCtrl&) = delete;
    CNorviProductCheckCtrl& operator=(const CNorviProductCheckCtrl&) = delete;

    // The list row.
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void CreateContent() override;
    int GetItemHeight() override { return m_height; }
    bool IsInOrderAfter(CZoCtrl_ListItemCtrl*, int) override { return true; }

    // The buttons and level rules for the current states.
    void Refresh();

    [[nodiscard]] int GetKind() const { return m_kind; }
    [[nodiscard]] int GetSubModuleIndex() const { return m_subModuleIndex; }
    [[nodiscard]] bool IsMenuEnabled() const { return m_menuEnabled; }
    [[nodiscard]] bool HasDetailsEntry() const { return m_detailsEntry; }
    [[nodiscard]] bool IsSubModuleEnabled() const { return m_subModuleEnabled; }
    [[nodiscard]] bool HasWaitCursor() const { return m_waitCursor != nullptr; }
    [[nodiscard]] int GetMenuRebuilds() const { return m_menuRebuilds; }
    CZoCtrl_Image& GetIcon() { return m_icon; }
    CZoCtrl_Label& GetNameLabel() { return m_name; }
    CZoCtrl_Button& GetResultButton() { return m_result; }
    CZoCtrl_Button& GetSolveButton() { return m_solve; }
    CZoCtrl_Button& GetScanButton() { return m_scan; }
    CZoCtrl_Button& GetCancelButton() { return m_cancel; }
    CZoCtrl_Button& GetDetailsButton() { return m_details; }
    CZoCtrl_ComboBox& GetMenuBox() { return m_menu; }
    CZoCtrl_ProgressBar& GetLevelBar() { return m_bar; }
    // 0 functions, 1 level, 2 problems, 3 actions, 4 details.
    CZoCtrl_Label& GetHeading(int index) { return m_headings[static_cast<size_t>(index)]; }
    // The opacity the name and icon are drawn with: half for a disabled sub-module.
    [[nodiscard]] float TitleOpacity(float alpha) const { return m_subModuleEnabled ? alpha : alpha / 2; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    // Where the children are drawn: the row's own target inside a list, else the row.
    CWnd* ChildTarget() { return IsDrawnOnParent() ? GetDrawTarget() : this; }
    void CreateModuleContent();
    void CreateHeadingContent();
    void OnProductEvent(ProductEvent event, int index);
    void UpdateButtons(int s, int p);
    void UpdateLevel(int s, int p);
    void ApplyButtons(const CheckRow::Buttons& buttons);
    void SetFill(const wchar_t* key, const RECT& fallback);
    void PlaceResultButton();
    void SetMenuEnabled(bool on);
    void OnMenuRebuild(bool on);
    void OnMenuSelect();
    void OnScan();
    void ForgetPageShown();
    void OnSolve();
    void OnCancel();
    void OnMore();
    void OpenReports();
    void ToggleEnabled();
    void EndWaitCursor();
    void Track(const wchar_t* prefix);
    [[nodiscard]] CString Identifier() const;
    [[nodiscard]] int DisplayFlags() const;
    [[nodiscard]] double SubModuleLevel() const;
    [[nodiscard]] CheckRow::Metrics StyleMetrics() const;

    ICheckRowPage* m_page;
    CNorviProductsMachine* m_machine;
    CNorviProduct* m_product = nullptr;
    const NorviModuleInfo* m_info = nullptr;
    int m_productIndex;
    int m_subModuleIndex;
    int m_kind;
    int m_height;
    std::unique_ptr<CWaitCursor> m_waitCursor;
    bool m_menuEnabled = false;
    bool m_detailsEntry = false;
    bool m_subModuleEnabled = true;
    bool m_noBorders = false;
    int m_menuRebuilds = 0;
    ProductEventPoster m_events{
        *this, kProductEvent,
        ProductEventPoster::Mask({ProductEvent::kCheckBegin, ProductEvent::kCheckEnd, ProductEvent::kSolveBegin,
                                  ProductEvent::kSolveEnd, ProductEvent::kProgress})};

    CZoCtrl_Image m_icon;
    CZoCtrl_Label m_name;
    CZoCtrl_Button m_result;
    std::array<CZoCtrl_Label, 5> m_headings;
    CZoCtrl_Button m_solve;
    CZoCtrl_Button m_scan;
    CZoCtrl_Button m_details;
    CZoCtrl_Button m_cancel;
    CZoCtrl_ComboBox m_menu;
    CZoCtrl_ProgressBar m_bar;
};
