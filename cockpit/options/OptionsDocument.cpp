#include "cockpit/options/OptionsDocument.h"

#include "framework/vidararid/SettingsFile.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/NamedMutexLock.h"

#include <windows.h>

namespace cockpit
{
namespace
{
bool IsOne(SimpleXMLElement& module, const wchar_t* name)
{
    SimpleXMLElement* child = module.FindChild(name);
    return child != nullptr && child->GetValueInt() == 1;
}
} // namespace

bool OffersAutomaticSolve(SimpleXMLElement& module)
{
    return IsOne(module, L"automodepossible");
}

int OptionsSelection(SimpleXMLElement& module)
{
    if (IsOne(module, L"autosolve"))
        return OffersAutomaticSolve(module) ? kOptionAutomatic : kOptionEnabled;
    if (module.FindChild(L"disable") == nullptr)
        return kOptionEnabled;
    return IsOne(module, L"disable") ? kOptionDisabled : kOptionEnabled;
}

bool ApplyOptionsChoice(SimpleXMLElement& module, int index)
{
    if (index < kOptionDisabled || index > kOptionAutomatic)
        return false;
    SetVidaRaridFlag(module, L"disable", index == kOptionDisabled);
    SetVidaRaridFlag(module, L"autosolve", index == kOptionAutomatic);
    return true;
}

void RemoveOptionsNotifications(SimpleXMLElement& settings)
{
    for (size_t index = 0; index < settings.GetChildCount(); ++index)
    {
        if (SimpleXMLElement* module = settings.GetChild(index))
            module->RemoveChild(L"Events");
    }
}

std::wstring OptionsFilePath()
{
    return VidaRaridSettingsFile();
}

bool SaveOptionsFile(const std::wstring& path, const OptionsEdits& edits, const std::function<void()>& lockBusy)
{
    // The host writes the file too, under the same lock: read, changed and
    // written while it is held, neither loses the other's change.
    const CNamedMutexLock lock(kVidaRaridSettingsLockName, kVidaRaridSettingsLockWaitMs, lockBusy);
    if (!lock.Owned())
        CrashHandlerTraceW(TraceLevel::kError, L"COCKPIT %ls: another writer kept the settings lock; saved without it",
                           path.c_str());
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"COCKPIT %ls is a link: the options are not written", path.c_str());
        return false;
    }
    // The tray runs elevated: no link from the user content folder down, and none swapped in while it writes.
    FolderBelow folder;
    if (!HoldVidaRaridSettingsFolder(path, folder))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"COCKPIT %ls lies behind a link: the options are not written",
                           path.c_str());
        return false;
    }
    SimpleXMLElement document;
    SimpleXMLElement* settings = document.LoadFromFile(path.c_str()) ? document.FindChild(L"settings") : nullptr;
    if (settings == nullptr || settings->GetChildCount() == 0)
    {
        // A damaged file stays for its owner to read; an empty model never replaces it.
        CrashHandlerTraceW(TraceLevel::kError, L"COCKPIT %ls holds no module settings: the options are not written",
                           path.c_str());
        return false;
    }
    for (const auto& [name, index] : edits.choices)
    {
        if (SimpleXMLElement* module = settings->FindChild(name.c_str()))
            (void)ApplyOptionsChoice(*module, index);
    }
    if (edits.reset)
        RemoveOptionsNotifications(*settings);
    // The outside host reads the file too: what does not read back as this
    // document never replaces the one there.
    if (!document.SaveToFileReadBack(path.c_str()))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"COCKPIT %ls could not be written", path.c_str());
        return false;
    }
    return true;
}
} // namespace cockpit
