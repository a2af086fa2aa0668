#pragma once
// The modal dialog that sums up a summary report: a headline, a big icon, one
// row per statistic above zero (image, row headline, line with the figure),
// a link to the report file, continue and close buttons and a check box that
// turns the dialog off ("REPORTDLG"). The report window hands it each summary
// through SetReport on its own thread, never while the dialog runs.
#include "main/controls/report/ReportEntry.h"
#include "main/window/Messages.h"
#include "main/window/report/ReportDlgRules.h"

#include "platform/Dialog.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCheckBox.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include <memory>
#include <vector>

class CReportDlg : public CDialog
{
  public:
    static constexpr UINT kCloseId = 2025;
    static constexpr UINT kCheckBoxId = 2026;
    static constexpr UINT kOpenReportId = 2027;
    static constexpr UINT kContinueId = 2029;
    static constexpr UINT kRebuildMessage = MainMessage::kReportRebuild;

    explicit CReportDlg(HWND owner);
    ~CReportDlg() override;

    // Takes the summary's rows; true when it has at least one.
    bool SetReport(const ReportEntry* entry);

    [[nodiscard]] const std::vector<CString>& GetLines() const { return m_lines; }
    [[nodiscard]] const std::vector<CString>& GetRowHeadlines() const { return m_rowHeadlines; }
    [[nodiscard]] const std::vector<RECT>& GetRowParts() const { return m_rowParts; }
    // The height the content asks for, from the controls' measures.
    [[nodiscard]] int ComputeHeight();
    [[nodiscard]] CZoCtrl_CheckBox& GetCheckBox() { return m_checkBox; }
    [[nodiscard]] CZoCtrl_Label& GetHeadline() { return m_headline; }
    [[nodiscard]] CZoCtrl_Image& GetIcon() { return m_icon; }
    [[nodiscard]] CZoCtrl_Label& GetCheckLabel() { return m_checkLabel; }

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    void CreateContent();
    void Layout();
    void DeleteRows();

    HWND m_owner;
    ReportEntry m_report;
    std::vector<CString> m_lines;
    std::vector<CString> m_rowHeadlines;
    std::vector<RECT> m_rowParts;
    std::vector<std::unique_ptr<CZoCtrl_Label>> m_rowHeadlineLabels;
    std::vector<std::unique_ptr<CZoCtrl_Label>> m_lineLabels;
    std::vector<std::unique_ptr<CZoCtrl_Image>> m_rowImages;
    CZoCtrl_Image m_icon;
    CZoCtrl_Label m_headline;
    CZoCtrl_Button m_close;
    CZoCtrl_Button m_openReport;
    CZoCtrl_Button m_continue;
    CZoCtrl_CheckBox m_checkBox;
    CZoCtrl_Label m_checkLabel;
    bool m_trackerBound = false;
};
