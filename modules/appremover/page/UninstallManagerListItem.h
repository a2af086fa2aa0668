#pragma once
// One row of the uninstall page: it shows whichever line the page binds it
// to, a program with its icon, name, maker, size, the share of users who
// remove it and the box that queues it, or a separator that opens a
// category's group. The row keeps nothing of its line: the page owns the
// lines with their ticks, and a click on the box is told to the page with
// the line it is bound to.
#include "modules/appremover/page/UninstallLines.h"

#include "toolkit/controls/ZoCheckBox.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoProgressBar.h"

#include <cstdint>
#include <string>

namespace software
{
class CSoftwareProducts;
}

namespace appremover
{
class CUninstallManagerCtrl;

class CUninstallManagerListItem : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CUninstallManagerListItem";
    static constexpr UINT kNameId = 1;
    static constexpr UINT kManufacturerId = 2;
    static constexpr UINT kSizeId = 3;
    static constexpr UINT kRatioId = 4;
    static constexpr UINT kRatioBarId = 5;
    static constexpr UINT kIconId = 6;
    static constexpr UINT kCategoryId = 7;
    static constexpr UINT kCheckId = 1126;
    static constexpr int kToolTipDelayMs = 500;

    // page: told of the box's clicks.
    explicit CUninstallManagerListItem(CUninstallManagerCtrl* page);
    ~CUninstallManagerListItem() override = default;
    CUninstallManagerListItem(const CUninstallManagerListItem&) = delete;
    CUninstallManagerListItem& operator=(const CUninstallManagerListItem&) = delete;

    // Makes the row's parts once; binding only fills and shows them.
    void CreateContent();
    // Shows the page's line index; null shows nothing. showRatio: the list has a ratio column.
    void Bind(const UninstallLine* line, int32_t index, bool showRatio);
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;

    [[nodiscard]] int32_t BoundLine() const { return m_bound; }
    [[nodiscard]] bool IsSeparator() const { return m_separator; }
    [[nodiscard]] int Category() const { return m_category; }
    [[nodiscard]] bool IsTicked() const { return m_program && m_check.GetSafeHwnd() && m_check.GetCheck(); }
    // True while the name label cuts the name, so its tooltip shows it whole.
    [[nodiscard]] bool IsNameToolTipOn() const { return m_nameToolTipOn; }
    // The box's handler, also reached through its command.
    void OnCheckClicked();

    CZoCtrl_Label& NameLabel() { return m_name; }
    CZoCtrl_Label& CategoryName() { return m_categoryName; }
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
    void CreateLabels();
    void BindProgram(const UninstallLine& line);
    void UpdateNameToolTip();
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;

    CUninstallManagerCtrl* m_page = nullptr;
    CZoCtrl_Label m_categoryName;
    CZoCtrl_Label m_name;
    CZoCtrl_Label m_manufacturer;
    CZoCtrl_Label m_size;
    CZoCtrl_Label m_ratio;
    CZoCtrl_ProgressBar m_ratioBar;
    CZoCtrl_Image m_icon;
    CZoCtrl_CheckBox m_check;
    int32_t m_bound = -1;
    int m_entryId = 0; // the bound program's, for the administration page
    bool m_showRatio = false;
    bool m_separator = false;
    bool m_program = false; // bound to a program's line
    bool m_nameToolTipOn = false;
    int m_category = software::kUninstallCategoryOrdinary;
};

// What a line needs once before any row shows it: the program's own icon loaded (or the
// stand-in's) and the line's height from it; a separator's height.
void SettleUninstallLine(UninstallLine& line);

// The entry of the list with exactly that ProductKey; false when there is none.
bool FindUninstallEntry(const software::CSoftwareProducts& database, const std::wstring& productKey,
                        software::UninstallEntry& entry);
} // namespace appremover
