#pragma once
// The library's one cockpit: the host's calls, checked, copied and handed to
// the pop-up's own thread. The operations may be called from any of the
// host's threads; none waits for the window.
#include "cockpit/window/CockpitActions.h"
#include "cockpit/window/CockpitWindowThread.h"
#include "framework/include/Cockpit.h"

#include <atomic>
#include <mutex>

namespace cockpit
{
class CCockpit final : public ICockpit
{
  public:
    CCockpit();
    // With seams of the caller's (tests); engine: where the embedded page's browser comes from.
    CCockpit(std::wstring starterPath, CockpitActionSeams seams, WebBrowserEngine engine = {});
    ~CCockpit() override;

    void ShowMessageW(const wchar_t* text, const wchar_t* header, int seconds) override;
    void ShowMessage(const wchar_t* text, const wchar_t* header, int seconds, const wchar_t* buttonTitle,
                     const wchar_t* buttonCommandLine) override;
    void ShowMessageExt(const CockpitMessage& message) override;
    bool ShowNewsfeedMessage(const CockpitNewsItem* item) override;
    void ShowUrlMessage(const wchar_t* text, const wchar_t* header, const wchar_t* url,
                        const wchar_t* linkText) override;
    void ShowUrlMessageW(const wchar_t* text, const wchar_t* header, const wchar_t* url,
                         const wchar_t* linkText) override;
    void ShowInfo() override;
    void ShowOptions() override;
    bool ShowCtrl(CZoCtrl* control, int height, int width, bool withoutHeader) override;
    void Refresh() override;
    void SetOwnerWindow(HWND window) override;

  private:
    // Starts the window thread when it is not running (the first call, or after its window failed).
    [[nodiscard]] bool Init();
    void QueueSimpleMessage(const std::wstring& text, const std::wstring& header, const std::wstring& buttonTitle,
                            const std::wstring& commandLine, int seconds);
    void QueueUrlMessage(const std::wstring& text, const std::wstring& header, const std::wstring& url,
                         const std::wstring& linkText);
    [[nodiscard]] std::unique_ptr<CockpitOwnedMessage> UrlMessage(const std::wstring& text, const std::wstring& header,
                                                                  const std::wstring& url,
                                                                  const std::wstring& linkText);
    void ShowNewsfeedItem(const CockpitNewsItem& item);
    // A news item that is only an address: a page inside the pop-up when the
    // address and the machine allow one, else its link message.
    void ShowEmbeddedItem(const CockpitNewsItem& item);
    // A message whose buttons the cockpit's own actions answer.
    [[nodiscard]] std::unique_ptr<CockpitOwnedMessage> OwnMessage();

    std::mutex m_initLock;
    // Declared before the window thread: the messages it answers at its end still reach the actions.
    CockpitActions m_actions;
    CockpitWindowThread m_window;
    std::atomic<HWND> m_owner{nullptr};
};
} // namespace cockpit
