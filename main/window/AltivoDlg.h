#pragma once
// The main window of Altivo: a modal dialog of the class "AltivoDlgClass".
// For now it shows the program's state instead of the product controls; its
// life is the real one: first showing (size, title, command-line scan, the
// window-shown marker), close only after the product machine is idle, and an
// ordered destruction.
#include "framework/services/AltivoAutoUpdate.h"
#include "main/hosting/NorviProductsMachine.h"

#include "foundation/text/KvString.h"
#include "framework/module/ThreadParam.h"
#include "framework/module/WorkerThread.h"
#include "platform/Dialog.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CAltivoDlg : public CDialog, public ThreadParam
{
  public:
    static constexpr int kWidth = 1064;
    static constexpr int kInitialHeight = 700;
    static constexpr int kMinimumHeight = 670;
    static constexpr int kSmallScreenMinimumHeight = 600;
    static constexpr int kMinimumWidth = 1024;
    // Posted by the update thread once the window is ready.
    static constexpr UINT kUpdateFound = 3026;
    static constexpr DWORD kUpdatePollMs = 50;

    CAltivoDlg(CNorviProductsMachine* machine, const KvString& commandLine, HWND parent);
    ~CAltivoDlg() override;
    CAltivoDlg(const CAltivoDlg&) = delete;
    CAltivoDlg& operator=(const CAltivoDlg&) = delete;

    [[nodiscard]] bool IsRestartRequested() const { return m_restartRequested; }

    static DWORD __cdecl AutoUpdateThread(ThreadParam* parameter);
    CAltivoAutoUpdate* GetUpdateCheck();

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
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    void ApplyInitialSize();
    void CheckCommandLine();
    void WaitWhile(const std::function<bool()>& pending);
    void OnUpdateFound();

    CNorviProductsMachine* m_machine;
    KvString m_commandLine;
    KvString m_title;
    std::vector<KvString> m_statusLines; // what the window shows
    int m_minimumHeight = kMinimumHeight;
    bool m_restartRequested = false;
    bool m_allowClose = false;
    std::unique_ptr<CAltivoAutoUpdate> m_updateCheck;
    std::unique_ptr<WorkerThread> m_updateThread;
    // The gate of the update: written once by the window's thread, polled by the update thread.
    std::atomic<bool> m_ready{false};
};
