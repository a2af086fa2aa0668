#pragma once
// The cockpit: the pop-up beside the notification area in which the tray
// program shows messages with buttons and check boxes, news items, the
// information page, the vidararid options and controls of other modules. Its
// library (modules\panelview\Panelview.dll) hands out one cockpit per process:
//
//   load     the DLL through the trusted loader
//   create   CreateCockpit() -> ICockpit*, counts one use (the same object every time)
//   own      SetOwnerWindow(frame)
//   use      ShowMessage / ShowMessageExt / ... from any thread of the host
//   destroy  DestroyCockpit(), deletes the cockpit when no use remains
//   unload   free the DLL; no answer callback comes after DestroyCockpit returned
//
// Everything crosses the boundary as plain pointers: the cockpit copies what
// it is given before the call returns, so the caller's texts and lists may go
// at once. A message with an answer callback gets exactly one answer: the
// pressed button's id, or kCockpitNoButton when it closed, timed out, was
// replaced by another page, was refused (a full-screen program in front), its
// window could not be made, or the cockpit was destroyed. The answer comes on
// a thread of the cockpit's choosing, for a refusal inside ShowMessageExt.
//
// The operations form one table whose order is part of the binary contract
// with the cockpit built elsewhere: never reorder, insert or remove one.
#include <windows.h>

class CWnd;
class CZoCtrl;

constexpr int kCockpitNoButton = -1;
// The kind the tray gives its messages that wait for an answer.
constexpr int kCockpitKindAnswer = 4;

struct CockpitButton
{
    const wchar_t* text = nullptr;
    int id = 0;
    // Run by the cockpit's own buttons; callers of ShowMessageExt leave it null.
    const wchar_t* commandLine = nullptr;
    // 0 the default look; others select the style "BTN_COCKPIT_ACTION_<type>".
    int type = 0;
};

struct CockpitCheckBox
{
    const wchar_t* text = nullptr;
    int id = 0;
    bool isChecked = false;
};

// kind as the message gave it; buttonId or kCockpitNoButton; the message's check
// boxes with the states the user left them in (valid only during the call).
typedef void(__stdcall* CockpitAnswerCallback)(int kind, int buttonId, const CockpitCheckBox* checkBoxes,
                                               int checkBoxCount, void* answerContext);

struct CockpitMessage
{
    int kind = 0;
    const wchar_t* id = nullptr;
    const wchar_t* label = nullptr;
    const wchar_t* header = nullptr;
    const wchar_t* text = nullptr;
    // A picture shown instead of the texts when the file exists.
    const wchar_t* imagePath = nullptr;
    // Style keys of the caption and text labels; null: the default.
    const wchar_t* captionStyle = nullptr;
    const wchar_t* textStyle = nullptr;
    // 0 none, 1 warning, 2 success.
    int icon = 0;
    // How long the message stays once laid out; 0 until closed.
    int showTimeMs = 0;
    const CockpitButton* buttons = nullptr;
    int buttonCount = 0;
    const CockpitCheckBox* checkBoxes = nullptr;
    int checkBoxCount = 0;
    bool hasBackgroundColor = false;
    bool hasTextColor = false;
    COLORREF backgroundColor = 0;
    COLORREF textColor = 0;
    CockpitAnswerCallback answerCallback = nullptr;
    void* answerContext = nullptr;
};

// One news-feed entry for the cockpit.
struct CockpitNewsItem
{
    const wchar_t* id = nullptr;
    const wchar_t* nid = nullptr;
    const wchar_t* title = nullptr;
    const wchar_t* text = nullptr;
    const wchar_t* imagePath = nullptr;
    const wchar_t* url = nullptr;
    const wchar_t* buttonText = nullptr;
    const wchar_t* command = nullptr;
    bool hasBackgroundColor = false;
    COLORREF backgroundColor = 0;
    bool hasTextColor = false;
    COLORREF textColor = 0;
    const wchar_t* tags = nullptr;
    bool hasCommand = false;
    // 2: only a web address, shown embedded; others: shown as a message.
    int displayMode = 0;
};

class ICockpit
{
  public:
    virtual ~ICockpit() = default;
    // Null texts count as empty.
    virtual void ShowMessageW(const wchar_t* text, const wchar_t* header, int seconds) = 0;
    virtual void ShowMessage(const wchar_t* text, const wchar_t* header, int seconds, const wchar_t* buttonTitle,
                             const wchar_t* buttonCommandLine) = 0;
    virtual void ShowMessageExt(const CockpitMessage& message) = 0;
    // True when the item was handed to the window (false in full-screen suppression).
    virtual bool ShowNewsfeedMessage(const CockpitNewsItem* item) = 0;
    virtual void ShowUrlMessage(const wchar_t* text, const wchar_t* header, const wchar_t* url,
                                const wchar_t* linkText) = 0;
    virtual void ShowUrlMessageW(const wchar_t* text, const wchar_t* header, const wchar_t* url,
                                 const wchar_t* linkText) = 0;
    virtual void ShowInfo() = 0;
    virtual void ShowOptions() = 0;
    // The cockpit shows and parents the control but never owns it.
    virtual bool ShowCtrl(CZoCtrl* control, int height, int width, bool withoutHeader) = 0;
    virtual void Refresh() = 0;
    virtual void SetOwnerWindow(HWND window) = 0;
};

// What a control handed to ShowCtrl may implement besides being a toolkit
// control: the cockpit asks it before the page closes, takes its size from it
// and lets it make its window inside the pop-up. The slots' order is part of
// the binary contract; the two reserved ones are never called.
class ICockpitCtrl
{
  public:
    virtual void CockpitReserved1() {}
    // False keeps the page open when the user closes it.
    virtual bool MayCloseCockpitPage() = 0;
    // True keeps the page open when the user closes it.
    virtual bool IsCockpitPageBusy() = 0;
    virtual int GetCockpitPreferredWidth() = 0;
    virtual int GetCockpitPreferredHeight() = 0;
    virtual void CockpitReserved2() {}
    // Makes the control's window as a child of the cockpit's pop-up.
    virtual bool CreateInCockpit(CWnd* popup) = 0;

  protected:
    ~ICockpitCtrl() = default;
};

// The library's exports, bound by name.
typedef ICockpit*(__stdcall* CreateCockpitFunction)();
typedef void(__stdcall* DestroyCockpitFunction)();
