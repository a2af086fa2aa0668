#pragma once
// The dashboard's high-speed switch: a headline, the state as a text and a
// coloured ring, an on or off button inside the ring and a settings button.
// It drives the outside module ZeziVuzizRemoteModule through ISwitchModule.
//
//   CZeziVuzizCtrl speed;                  // binds the module from modules\ZeziVuzizRemoteModule
//   speed.Create(&page);                   // asks the state on its own thread
//   speed.SetWindowPos(nullptr, x, y, 240, 240, SWP_NOZORDER);
//
// A click on the on or off button (first time: after the settings dialog)
// runs the switch on CZeziVuzizCtrl::SwitchThread; while it runs,
// CZeziVuzizCtrl::ListenOnProgressThread follows the module's progress
// event and values and the ring fills. Every switch ends with message
// kStateMessage carrying the new state, also without a module, so the
// widget never stays in its switching look. The workers only post to the
// window or write under their locks; the UI thread waits for them only in
// the destructor (switch, state query, progress listener, in that order).
#include "main/window/Messages.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include "framework/include/ModuleInterfaces.h"
#include "framework/loading/ModuleLoader.h"
#include "platform/CriticalSection.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class CZeziVuzizCtrl : public CZoCtrl, public ThreadParam
{
  public:
    static constexpr wchar_t kClassName[] = L"CZeziVuzizCtrl";
    static constexpr UINT kCommandSwitch = 1155;
    static constexpr UINT kCommandSettings = 1157;
    // wParam = the switch state.
    static constexpr UINT kStateMessage = MainMessage::kSpeedState;
    // The listener read new progress values.
    static constexpr UINT kProgressMessage = MainMessage::kSpeedProgress;
    static constexpr wchar_t kProgressEventName[] = L"Local\\{8D2881C6-3CC8-4A61-981E-F23DD0B46002}";
    // Registry values under the program's settings key.
    static constexpr wchar_t kOfferedValue[] = L"DASHBOARD_ZEZIVUZIZ";
    static constexpr wchar_t kProgressValue[] = L"ZEZIVUZIZ_PROGRESS";
    static constexpr wchar_t kProgressTextValue[] = L"ZEZIVUZIZ_PROGRESSTEXT";
    static constexpr char kSwitchThreadName[] = "CZeziVuzizCtrl::SwitchThread";
    static constexpr char kStateThreadName[] = "CZeziVuzizCtrl::GetSwitchThread";
    static constexpr char kProgressThreadName[] = "CZeziVuzizCtrl::ListenOnProgressThread";
    static constexpr int kUnknownState = -1;

    struct Options
    {
        // The module file; empty: modules\ZeziVuzizRemoteModule\ZeziVuzizRemoteModule.dll beside the program.
        std::wstring modulePath;
        // Runs the settings dialog modally and answers its result; empty: the
        // high-speed settings dialog without parent.
        std::function<INT_PTR()> openSettings;
    };

    CZeziVuzizCtrl();
    explicit CZeziVuzizCtrl(Options options);
    ~CZeziVuzizCtrl() override;
    CZeziVuzizCtrl(const CZeziVuzizCtrl&) = delete;
    CZeziVuzizCtrl& operator=(const CZeziVuzizCtrl&) = delete;

    bool Create(CWnd* parent);

    void Layout() override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void SetDrawOnParent(bool on, CWnd* target) override;

    [[nodiscard]] bool HasSwitchModule() const { return m_switchModule != nullptr; }
    [[nodiscard]] int GetSwitchState() const { return m_state; }
    [[nodiscard]] bool IsBusy() const { return m_busy; }
    [[nodiscard]] bool IsSwitchRunning() const { return m_switchThread && m_switchThread->IsRunning(); }
    [[nodiscard]] double GetProgress() const;
    [[nodiscard]] std::wstring GetProgressText() const;
    [[nodiscard]] RECT GetRingRect() const { return m_ring; }
    [[nodiscard]] COLORREF GetRingColor() const { return m_ringColor; }
    [[nodiscard]] CZoCtrl_Button& GetOnButton() { return m_onButton; }
    [[nodiscard]] CZoCtrl_Button& GetOffButton() { return m_offButton; }
    [[nodiscard]] CZoCtrl_Button& GetSettingsButton() { return m_settingsButton; }
    [[nodiscard]] CZoCtrl_Label& GetHeadline() { return m_headline; }
    [[nodiscard]] CZoCtrl_Label& GetStateLabel() { return m_stateLabel; }
    [[nodiscard]] CZoCtrl_Label& GetProgressLabel() { return m_progressLabel; }

  protected:
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    static DWORD __cdecl SwitchThread(ThreadParam* parameter);
    static DWORD __cdecl GetSwitchThread(ThreadParam* parameter);
    static DWORD __cdecl ListenOnProgressThread(ThreadParam* parameter);
    void RunSwitch();
    void ListenOnProgress();

    void Bind(const std::wstring& modulePath);
    void CreateChildren();
    void Toggle();
    void ShowState(int state);
    // Back from the switching look to the one before it.
    void RestoreLook();
    INT_PTR OpenSettings();
    [[nodiscard]] CWnd* PartDrawTarget();
    void SetProgress(double percent, const std::wstring& text);

    Options m_options;
    CZoCtrl_Button m_settingsButton;
    CZoCtrl_Button m_onButton;
    CZoCtrl_Button m_offButton;
    RECT m_ring{};
    CZoCtrl_Label m_progressLabel;
    CZoCtrl_Label m_stateLabel;
    CZoCtrl_Label m_headline;
    CZoCtrl_Image m_image;
    ModuleLoader m_loader;
    ISwitchModule* m_switchModule = nullptr;
    std::atomic<bool> m_busy{false};
    std::wstring m_progressText;
    mutable CCriticalSection m_progressTextLock;
    double m_progress = 0.0;
    mutable CCriticalSection m_progressLock;
    std::atomic<int> m_state{kUnknownState};
    COLORREF m_ringColor = 0;
    std::unique_ptr<WorkerThread> m_switchThread;
    std::unique_ptr<WorkerThread> m_stateThread;
    std::unique_ptr<WorkerThread> m_progressThread;
};
