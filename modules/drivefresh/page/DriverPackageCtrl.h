#pragma once
// One row of the driver page: it shows whichever package the page binds it
// to, with its icon, name, class, status and devices, the buttons of the
// package's flow and the ignore box. The row keeps nothing of the package:
// the item (CDriverItem) holds the flow and what it shows, the row's buttons
// reach the item it is bound to, and the page binds the row again whenever
// an item changed.
#include "modules/drivefresh/page/DriverItem.h"

#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCheckBox.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoProgressBar.h"

#include <functional>
#include <string>

namespace drivefresh
{
class CDriverPackageCtrl : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CDriverPackageCtrl";
    static constexpr int kHeight = 76;
    static constexpr UINT kIconId = 7;
    static constexpr UINT kUpdateId = 101;
    static constexpr UINT kInstallId = 102;
    static constexpr UINT kCancelId = 103;
    static constexpr UINT kRestartId = 104;
    static constexpr UINT kDoneId = 105;
    static constexpr UINT kIgnoreId = 106;
    static constexpr UINT kNameId = 1;
    static constexpr UINT kClassId = 2;
    static constexpr UINT kStatusId = 3;
    static constexpr UINT kDevicesId = 4;
    static constexpr UINT kProgressId = 5;

    // changed: told after a button or the box acted on the bound item.
    explicit CDriverPackageCtrl(std::function<void()> changed);
    ~CDriverPackageCtrl() override;
    CDriverPackageCtrl(const CDriverPackageCtrl&) = delete;
    CDriverPackageCtrl& operator=(const CDriverPackageCtrl&) = delete;

    // Makes the row's parts once; binding only fills and shows them.
    void CreateContent();
    // Shows the item; null shows nothing. last: no separator line under it.
    void Bind(CDriverItem* item, bool last);
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;

    [[nodiscard]] CDriverItem* Item() const { return m_item; }
    [[nodiscard]] int GetPackageId() const { return m_item != nullptr ? m_item->GetPackageId() : -1; }
    [[nodiscard]] const DriverPackageRecord& Package() const;
    [[nodiscard]] float Opacity() const { return m_item != nullptr ? m_item->Shown().opacity : 1.0f; }
    [[nodiscard]] bool IsDownloading() const { return m_item != nullptr && m_item->IsDownloading(); }
    [[nodiscard]] const std::wstring& DownloadedPath() const;

    // The handlers, also reached through the buttons' commands: they act on the bound item.
    void OnUpdateClicked()
    {
        Act([](CDriverItem& item, HWND) { item.OnUpdateClicked(); });
    }
    void OnInstallClicked()
    {
        Act([](CDriverItem& item, HWND) { item.OnInstallClicked(); });
    }
    void OnCancelClicked()
    {
        Act([](CDriverItem& item, HWND) { item.OnCancelClicked(); });
    }
    void OnRestartClicked()
    {
        Act([](CDriverItem& item, HWND owner) { item.OnRestartClicked(owner); });
    }
    void OnDoneClicked()
    {
        Act([](CDriverItem& item, HWND) { item.OnDoneClicked(); });
    }
    void OnIgnoreClicked()
    {
        Act([](CDriverItem& item, HWND) { item.OnIgnoreClicked(); });
    }

    CZoCtrl_Button& Button(UINT id);
    CZoCtrl_Label& NameLabel() { return m_name; }
    CZoCtrl_Label& StatusLabel() { return m_status; }
    CZoCtrl_Label& DevicesLabel() { return m_devices; }
    CZoCtrl_ProgressBar& ProgressBar() { return m_progressBar; }
    CZoCtrl_CheckBox& IgnoreBox() { return m_ignore; }
    CZoCtrl_Image& Icon() { return m_icon; }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // With Ctrl held, and only where install.cfg allows it: the package's administration page.
    void OnLButtonDblClk(UINT flags, CPoint point) override;

  private:
    void Act(const std::function<void(CDriverItem& item, HWND owner)>& action);
    void ShowView();
    void CreateButtons();
    void CreateLabels();
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;
    [[nodiscard]] bool Shown(CZoCtrl& control) const;

    std::function<void()> m_changed;
    CDriverItem* m_item = nullptr;
    bool m_last = false;
    std::wstring m_toolTipText;

    CZoCtrl_Image m_icon;
    CZoCtrl_Button m_update;
    CZoCtrl_Button m_install;
    CZoCtrl_Button m_cancel;
    CZoCtrl_Button m_restart;
    CZoCtrl_Button m_done;
    CZoCtrl_Label m_name;
    CZoCtrl_Label m_class;
    CZoCtrl_Label m_status;
    CZoCtrl_Label m_devices;
    CZoCtrl_ProgressBar m_progressBar;
    CZoCtrl_CheckBox m_ignore;
    bool m_installTurning = false; // the buttons' animations run
    bool m_doneTurning = false;
};
} // namespace drivefresh
