/*
 * Fills a fixture folder with one probe module under several names and an unsigned copy, and gives
 * tests two helpers. Request turns a type and an identifier into UTF-8 JSON, and Ask hands such a
 * request straight to a handler and reads its wide answer back.
 */
#include "tests/tray/TrayInstallation.h"

#include "foundation/text/KvString.h"
#include "foundation/text/TextConversion.h"
#include "framework/tray/ModuleRecords.h"

#include <vector>

TrayInstallation::TrayInstallation()
{
    for (const wchar_t* name : {kCheckModule, kResultsOnly, kPageModule, kSwitchModule})
        AddProbe(name);
    m_files.AddFile(L"trust_probe_trayprobe_unsigned.dll",
                    std::wstring(L"modules\\") + kUntrusted + L"\\" + kUntrusted + L".dll");
}

void TrayInstallation::AddProbe(const std::wstring& name)
{
    m_files.AddFile(L"modules\\TrayProbe\\TrayProbe.dll", L"modules\\" + name + L"\\" + name + L".dll");
}

void TrayInstallation::SetPace(const std::wstring& module, int pauseMs)
{
    m_files.WriteText(L"modules\\" + module + L"\\probe-pace.txt", std::to_wstring(pauseMs));
}

std::string Request(int type, const std::wstring& identifier)
{
    ModuleMessage message;
    message.requestType = type;
    message.identifier = identifier;
    const std::wstring text = WriteModuleMessage(message);
    return TextToUtf8(CString(text.data(), static_cast<int>(text.size())));
}

std::wstring Ask(RequestHandler& handler, const std::string& request, const std::wstring& sender, uint32_t capacity)
{
    std::vector<char> reply(capacity);
    // Goes in as the buffer's capacity in bytes and comes back as the answer's length. An answer
    // of 6 bytes, for example, gives 6 / 2 - 1 = 2 characters.
    uint32_t size = capacity;
    handler.Handle(request.data(), static_cast<uint32_t>(request.size()), reply.data(), &size, sender);
    if (size == 0)
        return L"<none>";
    // The answer counts its terminator.
    return std::wstring(reinterpret_cast<const wchar_t*>(reply.data()), size / sizeof(wchar_t) - 1);
}
