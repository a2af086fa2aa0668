#pragma once
// One row of the undelete page's virtual list: the found file's icon, name,
// folder and size, and a check box. The page keeps only the rows that fit and
// binds each to an item index whenever the list scrolls, filters or re-sorts;
// the check mark follows the item index (the page's checked indices), never
// the row.
//
//   auto row = std::make_unique<CFilerescueListItemCtrl>(&items, &checked);
//   row->Create(CFilerescueListItemCtrl::kClassName, L"", WS_CHILD | WS_VISIBLE, rect, page, position);
//   row->CreateContent();
//   row->BindItem(index);      // -1, an index past the items or a restored item: an empty row
#include "modules/filerescue/engine/FoundItem.h"

#include "toolkit/controls/ZoCheckBox.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoListItem.h"

#include <vector>

namespace filerescue
{
class CFilerescueListItemCtrl : public CZoCtrl_ListItemCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CFilerescueListItemCtrl";
    static constexpr UINT kCheckId = 1025;
    static constexpr int kItemHeight = 35;

    // Both belong to the page and outlive the row.
    CFilerescueListItemCtrl(const std::vector<FoundItem*>* items, std::vector<int>* checked);
    ~CFilerescueListItemCtrl() override;
    CFilerescueListItemCtrl(const CFilerescueListItemCtrl&) = delete;
    CFilerescueListItemCtrl& operator=(const CFilerescueListItemCtrl&) = delete;

    void CreateContent() override;
    int GetItemHeight() override { return kItemHeight; }
    void OnRemove() override {}
    void Layout() override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;

    void BindItem(int index);
    void UpdateCheck();
    [[nodiscard]] int BoundIndex() const { return m_index; }
    [[nodiscard]] bool ShowsItem() const { return m_showsItem; }
    CZoCtrl_CheckBox& CheckBox() { return m_check; }
    CZoCtrl_Label& NameLabel() { return m_name; }
    CZoCtrl_Label& FolderLabel() { return m_folder; }
    CZoCtrl_Label& SizeLabel() { return m_size; }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    void OnCheckClicked();
    void ShowChildren(bool show);

    const std::vector<FoundItem*>* m_items;
    std::vector<int>* m_checked;
    CZoCtrl_Image m_icon;
    CZoCtrl_Label m_name;
    CZoCtrl_Label m_folder;
    CZoCtrl_Label m_size;
    CZoCtrl_CheckBox m_check;
    int m_index = -1;
    bool m_showsItem = false;
};
} // namespace filerescue
