#pragma once
// The tuning list's simple rows: a line of a cluster's details (its caption,
// or one setting not optimal with its current value in red and its optimal
// value in green), the column header under each group's title, and the
// group's title itself.
#include "modules/netboost/page/TuningSnapshot.h"

#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoListItem.h"

#include <string>

namespace netboost
{
// The Netboost text of a key.
CString TuningText(const wchar_t* key);
void FillWithColor(HDC dc, const RECT& rect, COLORREF color);
// Where a row's children are drawn: into the list's picture with the row when the row is drawn there.
CWnd* ChildTarget(CZoCtrl& row);

class CListItemCtrl_Details : public CZoCtrl_ListItemCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CListCtrlItem_Details";
    static constexpr COLORREF kCurrentColor = 0x0000FF;
    static constexpr COLORREF kOptimalColor = 0x32C832;

    explicit CListItemCtrl_Details(SettingLine setting);
    explicit CListItemCtrl_Details(const std::wstring& caption);

    void CreateContent() override;
    int GetItemHeight() override;
    void Layout() override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;

    [[nodiscard]] bool IsCaption() const { return m_caption; }
    // A setting not optimal only where it may not be changed.
    [[nodiscard]] bool IsLockedSetting() const { return !m_caption && m_setting.hold == SettingHold::ReadOnly; }
    // A setting whose state its check could not learn.
    [[nodiscard]] bool IsUnknownSetting() const { return !m_caption && m_setting.hold == SettingHold::Unknown; }
    CZoCtrl_Label& NameLabel() { return m_name; }
    CZoCtrl_Label& CurrentLabel() { return m_current; }
    CZoCtrl_Label& OptimalLabel() { return m_optimal; }

  private:
    SettingLine m_setting;
    std::wstring m_captionText;
    bool m_caption;
    CZoCtrl_Label m_name;
    CZoCtrl_Label m_current;
    CZoCtrl_Label m_arrow;
    CZoCtrl_Label m_optimal;
};

class CListItemCtrl_ColoumnHeader : public CZoCtrl_ListItemCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CListItemCtrl_ColoumnHeader";

    CListItemCtrl_ColoumnHeader(const CString& left, const CString& centre, const CString& right);

    void CreateContent() override;
    int GetItemHeight() override;
    void Layout() override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    // Pixels from the right edge to the centre of the right text.
    void SetRightColumnOffset(int offset);
    [[nodiscard]] int GetRightColumnOffset() const { return m_rightOffset; }
    CZoCtrl_Label& Label(int index) { return m_labels[index]; }

  private:
    CString m_texts[3];
    CZoCtrl_Label m_labels[3];
    int m_rightOffset = 0;
};

class CListItemCtrl_Seperator : public CZoCtrl_ListItemCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CListItemCtrl_Seperator";

    explicit CListItemCtrl_Seperator(const CString& groupName);

    void CreateContent() override;
    int GetItemHeight() override;
    void Layout() override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    CZoCtrl_Label& Label() { return m_label; }

  private:
    CString m_groupName;
    CZoCtrl_Label m_label;
};
} // namespace netboost
