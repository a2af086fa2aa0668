#pragma once
// A fixture installation for the tray's request handler, run inside the test
// program: the probe module under names that give its type bits
// (modules\Bits_<hex>\Bits_<hex>.dll), an unsigned copy of it, and the paths of
// the senders the handler tells apart.
#include "tests/support/InstallFixture.h"
#include "tray/modules/ModuleCache.h"
#include "tray/server/RequestHandler.h"

#include <atomic>
#include <string>

class TrayInstallation
{
  public:
    static constexpr const wchar_t* kCheckModule = L"Bits_30F"; // check, resolve, no page
    static constexpr const wchar_t* kResultsOnly = L"Bits_3";   // no check bit
    static constexpr const wchar_t* kPageModule = L"Bits_21F";  // check with its own page
    static constexpr const wchar_t* kSwitchModule = L"Bits_32F";
    static constexpr const wchar_t* kUntrusted = L"Untrusted";

    TrayInstallation();

    // The installation folder with its backslash.
    std::wstring Folder() const { return m_files.Root().wstring() + L"\\"; }
    std::wstring Tray() const { return Folder() + L"Vidararid.exe"; }
    std::wstring MainProgram() const { return Folder() + L"Altivo.exe"; }
    std::wstring OtherPeer() const { return Folder() + L"modules\\Other\\Helper.exe"; }
    SenderPolicy Policy() const { return {Tray(), MainProgram()}; }
    // The probe's pause between its five steps.
    void SetPace(const std::wstring& module, int pauseMs);
    void AddProbe(const std::wstring& name);

  private:
    InstallFixture m_files;
};

// Counts what the handler tells the UI thread.
class CountingEvents : public IRequestEvents
{
  public:
    void OnRunStarted() override { ++started; }
    void OnRunEnded() override { ++ended; }
    void OnQuickAttendance() override { ++quickAttendance; }
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    std::atomic<int> quickAttendance{0};
};

// The request's JSON as the module side writes it, in UTF-8.
std::string Request(int type, const std::wstring& identifier);
// The handler's answer text, or "<none>" when it wrote no answer.
std::wstring Ask(RequestHandler& handler, const std::string& request, const std::wstring& sender,
                 uint32_t capacity = 4 * 1024 * 1024);
