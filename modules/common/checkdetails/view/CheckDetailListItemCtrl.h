#pragma once
// One row of the check-details page, bound to an entry or one of its
// sub-entries: the expand box (entries with sub-entries), a folder or file
// icon, the name, count and additional texts, and the tick box. Clicks go to
// the page, which changes the details and rebinds every row.
#include "modules/common/checkdetails/CheckDetails.h"

#include "toolkit/controls/ZoCheckBox.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoListItem.h"

class CDefaultCheckModuleGUICtrl;

class CCheckDetailListItemCtrl : public CZoCtrl_ListItemCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CCheckDetailListItemCtrl";
    static constexpr UINT kActivateBoxId = 1365;
    static constexpr UINT kDetailsBoxId = 1366;
    static constexpr int kDefaultItemHeight = 40;

    CCheckDetailListItemCtrl(CCheckDetails* details, CDefaultCheckModuleGUICtrl* page);
    ~CCheckDetailListItemCtrl() override;
    CCheckDetailListItemCtrl(const CCheckDetailListItemCtrl&) = delete;
    CCheckDetailListItemCtrl& operator=(const CCheckDetailListItemCtrl&) = delete;

    // Shows the entry at display position entry (sub -1: the entry itself); entry -1 hides the row.
    void Bind(int32_t entry, int32_t sub, bool expanded);

    void CreateContent() override;
    int GetItemHeight() override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;

    [[nodiscard]] int32_t GetEntry() const { return m_entry; }
    [[nodiscard]] int32_t GetSub() const { return m_sub; }
    [[nodiscard]] bool IsExpanded() const { return m_expanded; }
    [[nodiscard]] bool IsBright() const { return m_bright; }
    CZoCtrl_CheckBox& ActivateBox() { return m_activateBox; }
    CZoCtrl_CheckBox& DetailsBox() { return m_detailsBox; }
    CZoCtrl_Label& NameLabel() { return m_nameLabel; }
    CZoCtrl_Label& CountLabel() { return m_countLabel; }
    CZoCtrl_Label& AdditionalLabel() { return m_additionalLabel; }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    [[nodiscard]] bool HasCountColumn() const;
    [[nodiscard]] bool ShowsEntryWithSubs() const;

    CCheckDetails* m_details;
    CDefaultCheckModuleGUICtrl* m_page;
    int32_t m_entry = -1;
    int32_t m_sub = -1;
    bool m_expanded = false;
    bool m_bright = true;
    CZoCtrl_CheckBox m_detailsBox;
    CZoCtrl_CheckBox m_activateBox;
    CZoCtrl_Label m_nameLabel;
    CZoCtrl_Label m_countLabel;
    CZoCtrl_Label m_additionalLabel;
    CZoCtrl_Image m_folderIcon;
    CZoCtrl_Image m_fileIcon;
};
