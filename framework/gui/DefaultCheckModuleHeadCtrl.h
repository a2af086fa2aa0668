#pragma once
// The default head of a module page: the module's icon and name, the solve
// and cancel buttons with a loading animation, and an optional second row
// with an additional button, a label and a combo box.
//
//   CDefaultCheckModuleHeadCtrl head;              // in the page; the page is a CBaseCheckModuleGUICtrl
//   head.m_productMachine = page.m_productMachine; // ... and the indexes, before Create
//   head.Create(&page, module, true, iconRect);    // registers with the product machine
//   head.SetWindowPos(nullptr, 0, 0, width, head.GetHeight(), SWP_NOZORDER);
//
// The head follows the product through the product callbacks, which arrive on
// the machine's action threads under the product's host lock: it only posts
// itself a message there, and changes its buttons and animation on its own
// window thread. Without a machine it shows the module and its buttons do
// nothing.
#include "framework/gui/BaseCheckModuleGUICtrl.h"
#include "framework/gui/HeadRules.h"
#include "framework/gui/Messages.h"
#include "framework/include/ProductHostInterfaces.h"

#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoComboBox.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoCtrlStateCtrl.h"

#include <atomic>

class IModule;

class CDefaultCheckModuleHeadCtrl : public CZoCtrl, public CBaseCheckModuleGUICtrl, public CNorviProductHost
{
  public:
    static constexpr wchar_t kClassName[] = L"CDefaultCheckModuleHeadCtrl";
    static constexpr UINT kSolveId = 6025;
    static constexpr UINT kAdditionalId = 6026;
    static constexpr UINT kCancelId = 6027;
    static constexpr UINT kLabelId = 1;
    static constexpr UINT kAnimationId = 2;
    static constexpr UINT kIconId = 3;
    static constexpr int kHeight = 70;
    static constexpr int kHeightWithAdditionalRow = 120;
    // Posted to itself by the product callbacks; wParam one of the kAnimation values.
    static constexpr UINT kProductChanged = PageMessage::kHeadProductChanged;
    static constexpr WPARAM kAnimationKeep = 0;
    static constexpr WPARAM kAnimationStart = 1;
    static constexpr WPARAM kAnimationStop = 2;

    class IAdditionalButtonHost
    {
      public:
        virtual ~IAdditionalButtonHost() = default;
        virtual void OnAdditionalButton() = 0;
    };
    class IOwnSolveButtonHost
    {
      public:
        virtual ~IOwnSolveButtonHost() = default;
        virtual void OnOwnSolveButton() = 0;
    };

    CDefaultCheckModuleHeadCtrl();
    ~CDefaultCheckModuleHeadCtrl() override;
    CDefaultCheckModuleHeadCtrl(const CDefaultCheckModuleHeadCtrl&) = delete;
    CDefaultCheckModuleHeadCtrl& operator=(const CDefaultCheckModuleHeadCtrl&) = delete;

    // False when the module is null or the window cannot be made.
    bool Create(CZoCtrl* parent, IModule* module, bool showSolve, const RECT& iconRect);
    int GetHeight() override;
    void UpdateButtons(bool allow);

    // A page's own buttons. The additional button and label switch the head to
    // its two-row form; a page with its own solve host decides alone whether
    // the solve button is enabled (the product's state no longer does).
    void SetAdditionalButton(const CString& text, IAdditionalButtonHost* host);
    void SetAdditionalLabel(const CString& text);
    void SetOwnSolveButton(const CString& text, IOwnSolveButtonHost* host);
    // The solve button's text alone (upper case), for a page that counts what it will do.
    void SetSolveButtonText(const CString& text);
    void EnableAdditionalButton(bool enable);
    void EnableSolveButton(bool enable);
    // The loading animation for a page's own work.
    void StartLoadingAnimation() { StartLoading(); }
    void StopLoadingAnimation() { StopLoading(); }

    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnShowWindow(BOOL show, UINT status) override;

    // CNorviProductHost: on the action threads.
    void OnCheckBegin(CNorviProduct* product, int index) override;
    void OnCheckEnd(CNorviProduct* product, int index) override;
    void OnSolveBegin(CNorviProduct* product, int index) override;
    void OnSolveEnd(CNorviProduct* product, int index) override;
    int OnProgress(CNorviProduct* product, int index) override;
    bool IsValid() override { return true; }

    // Set by the page that owns the head.
    IAdditionalButtonHost* m_additionalButtonHost = nullptr;
    IOwnSolveButtonHost* m_ownSolveHost = nullptr;
    bool m_additionalRow = false;
    bool m_solveAlwaysAllowed = false;

    [[nodiscard]] const CString& GetModuleIdentifier() const { return m_moduleIdentifier; }
    [[nodiscard]] bool IsAnimating() const { return m_animating; }
    CZoCtrl_Button& SolveButton() { return m_solveButton; }
    CZoCtrl_Button& CancelButton() { return m_cancelButton; }
    CZoCtrl_Button& AdditionalButton() { return m_additionalButton; }
    CZoCtrl_Label& AdditionalLabel() { return m_additionalLabel; }
    CZoCtrl_ComboBox& ComboBox() { return m_comboBox; }
    CZoCtrl_Image& Icon() { return m_icon; }
    CZoCtrl_StateCtrl& LoadingAnimation() { return m_loading; }

  protected:
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    void StartLoading();
    void StopLoading();
    void PostProductChange(WPARAM animation);
    // The usage event of a button: the label pattern takes the module identifier.
    void TrackClick(const wchar_t* labelPattern) const;
    void CreateName(IModule* module, const CString& description);
    void CreateButtons(IModule* module);
    void CreateSecondRow();

    CZoCtrl_Label m_nameLabel;
    CZoCtrl_Button m_solveButton;
    CZoCtrl_Button m_cancelButton;
    CZoCtrl_Image m_icon;
    CZoCtrl_StateCtrl m_loading;
    CZoCtrl_Button m_additionalButton;
    CZoCtrl_Label m_additionalLabel;
    CZoCtrl_ComboBox m_comboBox;
    bool m_showSolve = false;
    bool m_animating = false;
    CString m_moduleIdentifier;
    RECT m_iconRect{};
    bool m_sharedLibraryStarted = false;
    // A progress event posts only while none is waiting: a run reports many.
    std::atomic<bool> m_refreshPosted{false};
};
