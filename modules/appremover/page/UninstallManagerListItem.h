#pragma once
// One row of the uninstall page: a program with its icon, name, maker, size,
// the share of users who remove it and the box that queues it, or a
// separator row that opens a category's group. A program row keeps its
// program's ProductKey and looks the program up again by that key whenever
// it acts, so a tick after any rebuild still names the same program; a row
// whose program has left the list queues nothing.
#include "modules/appremover/page/UninstallPageRules.h"
#include "modules/common/software/SoftwareProductRecord.h"

#include "toolkit/controls/ZoCheckBox.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoListItem.h"
#include "toolkit/controls/ZoProgressBar.h"

#include <string>

namespace software
{
class CSoftwareProducts;
}

namespace appremover
{
class CUninstallManagerCtrl;
class IUninstallRun;

class CUninstallManagerListItem : public CZoCtrl_ListItemCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CUninstallManagerListItem";
    static constexpr UINT kNameId = 1;
    static constexpr UINT kManufacturerId = 2;
    static constexpr UINT kSizeId = 3;
    static constexpr UINT kRatioId = 4;
    static constexpr UINT kRatioBarId = 5;
    static constexpr UINT kIconId = 6;
    static constexpr UINT kCheckId = 1126;
    static constexpr int kToolTipDelayMs = 500;

    // A program row: the entry as the list gave it.
    CUninstallManagerListItem(software::CSoftwareProducts* database, software::UninstallEntry entry, IUninstallRun* run,
                              CUninstallManagerCtrl* page, bool showRatio);
    // A separator row opening the category's group.
    CUninstallManagerListItem(int category, bool showRatio);
    ~CUninstallManagerListItem() override = default;
    CUninstallManagerListItem(const CUninstallManagerListItem&) = delete;
    CUninstallManagerListItem& operator=(const CUninstallManagerListItem&) = delete;

    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void CreateContent() override;
    int GetItemHeight() override;
    bool IsInOrderAfter(CZoCtrl_ListItemCtrl* previous, int sortKey) override;

    [[nodiscard]] bool IsSeparator() const { return m_separator; }
    [[nodiscard]] int Category() const { return m_category; }
    [[nodiscard]] const std::wstring& ProductKey() const { return m_entry.ProductKey; }
    [[nodiscard]] bool IsTicked() const { return m_check.GetSafeHwnd() && m_check.GetCheck(); }
    // True while the name label cuts the name, so its tooltip shows it whole.
    [[nodiscard]] bool IsNameToolTipOn() const { return m_nameToolTipOn; }
    // Without the box's notification: nothing is queued or asked.
    void TickSilently(bool ticked);
    // The box's handler, also reached through its command.
    void OnCheckClicked();

    CZoCtrl_Label& NameLabel() { return m_name; }
    CZoCtrl_Label& ManufacturerLabel() { return m_manufacturer; }
    CZoCtrl_Label& SizeLabel() { return m_size; }
    CZoCtrl_Label& RatioLabel() { return m_ratio; }
    CZoCtrl_ProgressBar& RatioBar() { return m_ratioBar; }
    CZoCtrl_Image& Icon() { return m_icon; }
    CZoCtrl_CheckBox& CheckBox() { return m_check; }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // With Ctrl held, and only where install.cfg names an https administration host.
    void OnLButtonDblClk(UINT flags, CPoint point) override;

  private:
    // The program as the list holds it now; false once it left the list.
    bool CurrentEntry(software::UninstallEntry& entry) const;
    void CreateProgramContent();
    void CreateSeparatorContent();
    void UpdateNameToolTip();
    [[nodiscard]] UninstallRowOrder Order() const;
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;

    software::CSoftwareProducts* m_database = nullptr;
    software::UninstallEntry m_entry; // as built; acts look it up again by its key
    CUninstallManagerCtrl* m_page = nullptr;
    CZoCtrl_Label m_name; // the category's name in a separator row
    CZoCtrl_Label m_manufacturer;
    CZoCtrl_Label m_size;
    CZoCtrl_Label m_ratio;
    CZoCtrl_ProgressBar m_ratioBar;
    CZoCtrl_Image m_icon;
    CZoCtrl_CheckBox m_check;
    bool m_showRatio = false;
    bool m_separator = false;
    bool m_nameToolTipOn = false;
    int m_category = software::kUninstallCategoryOrdinary;
    IUninstallRun* m_run = nullptr;
};

// The entry of the list with exactly that ProductKey; false when there is none.
bool FindUninstallEntry(const software::CSoftwareProducts& database, const std::wstring& productKey,
                        software::UninstallEntry& entry);
} // namespace appremover
