#pragma once
// One page of the settings wizard: a headline, a description and two or three
// choice columns (caption, button, subline). Pressing a choice takes effect at
// once: kind 0 hands the vidararid profile to VidaZuzevUdiruv, kind 1 writes
// "AUTOCHECK_ACTIVE". Creating the row applies choice 1.
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include <array>

class CSettingsWizardListItemCtrl : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CSettingsWizardListItemCtrl";
    static constexpr int kKindVidararid = 0;
    static constexpr int kKindAutoCheck = 1;
    static constexpr UINT kFirstChoiceId = 56138;
    static constexpr int kColumns = 3;

    CSettingsWizardListItemCtrl();

    using CZoCtrl::Create;
    [[nodiscard]] bool Create(int kind, CWnd* parent);
    void SelectOption(int option);
    void ShowSelection(int option);

    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnSize(UINT type, int cx, int cy) override;

    [[nodiscard]] int GetKind() const { return m_kind; }
    [[nodiscard]] CZoCtrl_Button& GetChoiceButton(int column) { return m_buttons[column]; }
    [[nodiscard]] CZoCtrl_Label& GetCaption(int column) { return m_captions[column]; }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    [[nodiscard]] int ColumnCount() const { return m_kind == kKindAutoCheck ? 2 : kColumns; }

    CZoCtrl_Label m_headline;
    CZoCtrl_Label m_description;
    std::array<CZoCtrl_Button, kColumns> m_buttons;
    std::array<CZoCtrl_Label, kColumns> m_captions;
    std::array<CZoCtrl_Label, kColumns> m_sublines;
    int m_kind = kKindVidararid;
};
