#pragma once
// One row of the software update page: it shows whichever program the page
// binds it to, with its icon, name, maker, versions, state, the buttons of
// the program's update flow and the ignore box. The row keeps nothing of the
// program: the item (CSoftwareItem) holds the flow and what it shows, the
// row's buttons reach the item it is bound to, and the page binds the row
// again whenever an item changed.
#include "modules/softrefresh/page/SoftwareItem.h"

#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCheckBox.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoProgressBar.h"

#include <functional>
#include <string>

namespace softrefresh
{
class CSoftwareProductCtrl : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CSoftwareProductCtrl";
    static constexpr int kHeight = 76;
    static constexpr UINT kIconId = 7;
    static constexpr UINT kUpdateId = 1125;
    static constexpr UINT kInstallId = 1126;
    static constexpr UINT kCancelId = 1127;
    static constexpr UINT kDoneId = 1128;
    static constexpr UINT kIgnoreId = 1129;
    static constexpr UINT kNameId = 1;
    static constexpr UINT kVersionId = 2;
    static constexpr UINT kStateId = 3;
    static constexpr UINT kManufacturerId = 4;
    static constexpr UINT kProgressId = 5;
    static constexpr float kIgnoredAlpha = CSoftwareItem::kIgnoredAlpha;

    // changed: told after a button or the box acted on the bound item.
    explicit CSoftwareProductCtrl(std::function<void()> changed);
    ~CSoftwareProductCtrl() override;
    CSoftwareProductCtrl(const CSoftwareProductCtrl&) = delete;
    CSoftwareProductCtrl& operator=(const CSoftwareProductCtrl&) = delete;

    // Makes the row's parts once; binding only fills and shows them.
    void CreateContent();
    // Shows the item; null shows nothing.
    void Bind(CSoftwareItem* item);
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;

    [[nodiscard]] CSoftwareItem* Item() const { return m_item; }
    [[nodiscard]] bool IsUpdateRow() const { return m_item != nullptr && m_item->IsUpdate(); }
    [[nodiscard]] const std::wstring& Name() const;
    [[nodiscard]] bool IsInstalled() const { return m_item != nullptr && m_item->IsInstalled(); }
    [[nodiscard]] float Alpha() const { return m_item != nullptr ? m_item->Alpha() : 1.0f; }
    [[nodiscard]] bool IsDownloading() const { return m_item != nullptr && m_item->IsDownloading(); }
    [[nodiscard]] bool IsInstalling() const { return m_item != nullptr && m_item->IsInstalling(); }
    [[nodiscard]] const std::wstring& DownloadedPath() const;
    [[nodiscard]] const std::wstring& StateKey() const;

    // The handlers, also reached through the buttons' commands: they act on the bound item.
    void OnUpdate() { Act(&CSoftwareItem::OnUpdate); }
    void OnInstall() { Act(&CSoftwareItem::OnInstall); }
    void OnCancel() { Act(&CSoftwareItem::OnCancel); }
    void OnDone() { Act(&CSoftwareItem::OnDone); }
    void OnIgnore();

    CZoCtrl_Button& Button(UINT id);
    CZoCtrl_Label& StateLabel() { return m_state; }
    CZoCtrl_Label& VersionLabel() { return m_installedVersion; }
    CZoCtrl_ProgressBar& ProgressBar() { return m_progressBar; }
    CZoCtrl_CheckBox& IgnoreBox() { return m_ignore; }
    CZoCtrl_Image& Icon() { return m_icon; }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // With Ctrl held, on update rows, and only where install.cfg names the administration's host.
    void OnLButtonDblClk(UINT flags, CPoint point) override;

  private:
    void Act(void (CSoftwareItem::*action)());
    void CreateButtons();
    void CreateLabels();
    void ShowView();
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;
    [[nodiscard]] static bool Shown(CZoCtrl& control);

    std::function<void()> m_changed;
    CSoftwareItem* m_item = nullptr;
    std::wstring m_manufacturerFormat;

    CZoCtrl_Image m_icon;
    CZoCtrl_Button m_updateButton;
    CZoCtrl_Button m_install;
    CZoCtrl_Button m_cancel;
    CZoCtrl_Button m_done;
    CZoCtrl_CheckBox m_ignore;
    CZoCtrl_Label m_name;
    CZoCtrl_Label m_installedVersion;
    CZoCtrl_Label m_latestVersion;
    CZoCtrl_Label m_state;
    CZoCtrl_Label m_manufacturer;
    CZoCtrl_ProgressBar m_progressBar;
    bool m_turning = false; // the install button's animation runs
};
} // namespace softrefresh
