#pragma once
// The main window of Altivo: a modal dialog of the class "AltivoDlgClass".
// For now it shows the program's state instead of the product controls; its
// life is the real one: first showing (size, title, command-line scan, the
// window-shown marker), close only after the product machine is idle, and an
// ordered destruction.
#include "main/hosting/NorviProductsMachine.h"

#include "foundation/text/KvString.h"
#include "framework/module/ThreadParam.h"
#include "platform/Dialog.h"

#include <windows.h>

#include <functional>
#include <vector>

class CAltivoDlg : public CDialog, public ThreadParam
{
  public:
    static constexpr int kWidth = 1064;
    static constexpr int kInitialHeight = 700;
    static constexpr int kMinimumHeight = 670;
    static constexpr int kSmallScreenMinimumHeight = 600;
    static constexpr int kMinimumWidth = 1024;

    CAltivoDlg(CNorviProductsMachine* machine, const KvString& commandLine, HWND parent);
    ~CAltivoDlg() override;
    CAltivoDlg(const CAltivoDlg&) = delete;
    CAltivoDlg& operator=(const CAltivoDlg&) = delete;

    [[nodiscard]] bool IsRestartRequested() const { return m_restartRequested; }

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnClose() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    BOOL OnHelpInfo(HELPINFO* info) override;
    BOOL OnQueryEndSession() override;

  private:
    void ApplyInitialSize();
    void CheckCommandLine();
    void WaitWhile(const std::function<bool()>& pending);

    CNorviProductsMachine* m_machine;
    KvString m_commandLine;
    KvString m_title;
    std::vector<KvString> m_statusLines; // what the window shows
    int m_minimumHeight = kMinimumHeight;
    bool m_restartRequested = false;
    bool m_allowClose = false;
    bool m_ready = false;
};
