/*
 * Reads and changes the settings document that holds the profile and each task's choice and
 * events. Update carries the changes: it refuses links, holds the folder, takes the named mutex,
 * loads the file afresh, runs the caller's change and saves when that answers true or the file was
 * damaged. Read loads the document without the mutex and saves nothing. SetProfile, EnsureTask and
 * AddEvent are changes passed to Update, while Profile and Choice pass a reader to Read.
 * ReadTaskDescriptor parses a task's own text, and the id it finds becomes the element name the
 * other calls look up.
 */
#include "modules/outside/vidazuzevudiruv/HostSettings.h"

#include "foundation/paths/FileReplace.h"

#include "framework/vidararid/SettingsFile.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/NamedMutexLock.h"

#include <windows.h>

#include <utility>

namespace vidazuzevudiruv
{
namespace
{
constexpr wchar_t kSettings[] = L"settings";
constexpr wchar_t kProfile[] = L"profile";
constexpr wchar_t kEvents[] = L"Events";

// A missing element counts as 0, so a flag absent from the file reads as off.
bool IsOne(SimpleXMLElement& element, const wchar_t* name)
{
    SimpleXMLElement* child = element.FindChild(name);
    return child != nullptr && child->GetValueInt() == 1;
}

std::wstring TextOf(SimpleXMLElement& element, const wchar_t* name)
{
    SimpleXMLElement* child = element.FindChild(name);
    return child != nullptr ? std::wstring(child->GetValue().GetString()) : std::wstring();
}

// A path whose attributes cannot be read, such as a missing file, is no link, so a first write can
// go on.
bool IsLink(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The damaged file's bytes under a name of their own beside it.
void KeepAside(const std::wstring& path)
{
    // UTC to the second; the tick count helps tell apart copies made within the same second.
    SYSTEMTIME now = {};
    GetSystemTime(&now);
    wchar_t stamp[64] = {};
    swprintf_s(stamp, L".damaged-%04u%02u%02u-%02u%02u%02u-%lu", now.wYear, now.wMonth, now.wDay, now.wHour,
               now.wMinute, now.wSecond, GetTickCount());
    const std::wstring aside = path + stamp;
    if (CopyFileContents(path, aside))
        CrashHandlerTraceW(TraceLevel::kError, L"VIDARARID %ls is damaged: kept as %ls, a fresh one is used",
                           path.c_str(), aside.c_str());
    else
        CrashHandlerTraceW(TraceLevel::kError, L"VIDARARID %ls is damaged and could not be kept aside (#%lu)",
                           path.c_str(), GetLastError());
}

// Clears whatever a failed load left behind, the root's value and name included, so that only an
// empty settings element remains.
void Fresh(SimpleXMLElement& document)
{
    document.Clear();
    document.SetValue(L"");
    document.SetName(SimpleXMLElement::kDefaultName);
    document.AddChild(kSettings, L"");
}

// The document on disk, or a fresh one; damaged tells that the file there is not one.
void Load(const std::wstring& path, SimpleXMLElement& document, bool& damaged)
{
    damaged = false;
    // A missing file is not damage: the document starts with an empty settings element and there
    // is nothing to keep aside.
    if (!Exists(path))
    {
        document.AddChild(kSettings, L"");
        return;
    }
    // A file that parses but has no settings element counts as damaged too, since the callers work
    // on that element.
    if (document.LoadFromFile(path.c_str()) && document.FindChild(kSettings) != nullptr)
        return;
    damaged = true;
    Fresh(document);
}

// Leaves automodepossible alone: that flag comes from the task's descriptor, not from a profile.
void WriteChoice(SimpleXMLElement& task, const TaskChoice& choice)
{
    SetVidaRaridFlag(task, L"disable", choice.disable);
    SetVidaRaridFlag(task, L"autosolve", choice.autosolve);
}

TaskChoice ReadChoice(SimpleXMLElement& task)
{
    TaskChoice choice;
    choice.disable = IsOne(task, L"disable");
    choice.automodePossible = IsOne(task, L"automodepossible");
    // A task that cannot solve by itself never does, whatever the file says.
    choice.autosolve = choice.automodePossible && IsOne(task, L"autosolve");
    return choice;
}

// A stored value outside 0 to 2, such as 7, reads as the default profile.
int ProfileOf(SimpleXMLElement& document)
{
    SimpleXMLElement* profile = document.FindChild(kProfile);
    if (profile == nullptr)
        return kDefaultProfile;
    const int value = profile->GetValueInt();
    return value >= kProfileWarn && value <= kProfileOff ? value : kDefaultProfile;
}
} // namespace

VidaRaridDescriptor ReadTaskDescriptor(const std::wstring& text)
{
    VidaRaridDescriptor descriptor;
    SimpleXMLElement document(SimpleXMLElement::kFromText, CString(text.c_str()));
    descriptor.id = TextOf(document, L"id");
    descriptor.nameTextId = TextOf(document, L"ids_name");
    descriptor.descriptionTextId = TextOf(document, L"ids_description");
    descriptor.checkModuleName = TextOf(document, L"checkmodulename");
    descriptor.automode = IsOne(document, L"automode");
    descriptor.forbidden = IsOne(document, L"forbidden");
    descriptor.automodeDefaultActive = IsOne(document, L"automodedefaultactive");
    // The id names an element of the settings document.
    for (wchar_t character : descriptor.id)
    {
        // An id with a space or a slash gives back an empty descriptor. An empty id passes the
        // loop and comes back empty as well, so the caller needs to test only for that.
        if (!iswalnum(character) && character != L'_' && character != L'-' && character != L'.')
            return VidaRaridDescriptor{};
    }
    return descriptor;
}

// Scan for a task that cannot solve by itself gives disable 0 and autosolve 0, the same as warn:
// it is watched and only reports.
TaskChoice ChoiceForProfile(int profile, bool automodePossible)
{
    TaskChoice choice;
    choice.automodePossible = automodePossible;
    choice.disable = profile == kProfileOff;
    choice.autosolve = profile == kProfileScan && automodePossible;
    return choice;
}

HostSettings::HostSettings(std::wstring path) : m_path(std::move(path)) {}

bool HostSettings::Update(const std::function<bool(SimpleXMLElement&, SimpleXMLElement&)>& change)
{
    // Looks at the file itself; the folders above it are the concern of the hold below.
    if (IsLink(m_path))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"VIDARARID %ls is a link: it is not written", m_path.c_str());
        return false;
    }
    // The tray writes elevated where anyone may have made a folder first: no
    // link from the user content folder down, and none swapped in while it writes.
    FolderBelow folder;
    if (!HoldVidaRaridSettingsFolder(m_path, folder))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"VIDARARID %ls lies behind a link: it is left alone, the defaults hold",
                           m_path.c_str());
        return false;
    }
    // The cockpit's options page and the main program's wizard write the same file under this lock.
    const CNamedMutexLock lock(kVidaRaridSettingsLockName, kVidaRaridSettingsLockWaitMs);
    // Stays false when change asks for no write as well, so a caller whose change can answer false
    // cannot read a failure out of it.
    bool written = false;
    try
    {
        // Loaded after the lock is taken, so that change starts from what another process wrote
        // last and not from an older copy.
        SimpleXMLElement document;
        bool damaged = false;
        Load(m_path, document, damaged);
        if (damaged)
            KeepAside(m_path);
        SimpleXMLElement* settings = document.FindChild(kSettings);
        // change stands first in the test, so it runs on a fresh document too and its edit is
        // saved with it. A damaged file is replaced even when change answers false.
        if (settings != nullptr && (change(document, *settings) || damaged))
        {
            written = document.SaveToFileReadBack(m_path.c_str());
            if (!written)
                CrashHandlerTraceW(TraceLevel::kError, L"VIDARARID %ls could not be written", m_path.c_str());
        }
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"VIDARARID %ls: the settings could not be changed", m_path.c_str());
    }
    return written;
}

void HostSettings::Read(const std::function<void(SimpleXMLElement&, SimpleXMLElement&)>& reader) const
{
    SimpleXMLElement document;
    // Load asks for it, but a reader keeps nothing aside: only Update copies a damaged file.
    bool damaged = false;
    // What lies behind a link is someone else's: the defaults hold.
    FolderBelow folder;
    if (HoldVidaRaridSettingsFolder(m_path, folder))
        Load(m_path, document, damaged);
    else
        Fresh(document);
    if (SimpleXMLElement* settings = document.FindChild(kSettings))
        reader(document, *settings);
}

int HostSettings::Profile() const
{
    int profile = kDefaultProfile;
    Read([&](SimpleXMLElement& document, SimpleXMLElement&) { profile = ProfileOf(document); });
    return profile;
}

bool HostSettings::SetProfile(int profile)
{
    if (profile < kProfileWarn || profile > kProfileOff)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"VIDARARID profile %d is none: the profile stays", profile);
        return false;
    }
    return Update([&](SimpleXMLElement& document, SimpleXMLElement& settings) {
        document.AddChild(kProfile, profile, true);
        for (size_t index = 0; index < settings.GetChildCount(); ++index)
        {
            // The flag EnsureTask stored for this task decides whether scan may switch autosolve
            // on. A task not yet in the file gets its choice from the stored profile when
            // EnsureTask adds it.
            if (SimpleXMLElement* task = settings.GetChild(index))
                WriteChoice(*task, ChoiceForProfile(profile, IsOne(*task, L"automodepossible")));
        }
        return true;
    });
}

TaskChoice HostSettings::EnsureTask(const VidaRaridDescriptor& descriptor)
{
    // Filled inside the change. If Update gives up before running it, the caller gets all flags
    // off: the task is watched but does not solve by itself.
    TaskChoice choice;
    (void)Update([&](SimpleXMLElement& document, SimpleXMLElement& settings) {
        SimpleXMLElement* task = settings.FindChild(descriptor.id.c_str());
        const bool added = task == nullptr;
        if (added)
            task = settings.AddChild(descriptor.id.c_str(), L"");
        // A forbidden task is stored as unable to solve by itself even when it declares automode.
        const bool possible = descriptor.automode && !descriptor.forbidden;
        // Compared before the texts are written, since afterwards nothing would differ. With no
        // difference the file is not saved and its write stamp stays as it is.
        const bool changed = added || TextOf(*task, L"CheckModuleName") != descriptor.checkModuleName ||
                             TextOf(*task, L"ids_name") != descriptor.nameTextId ||
                             TextOf(*task, L"ids_description") != descriptor.descriptionTextId ||
                             IsOne(*task, L"automodepossible") != possible;
        task->AddChild(L"CheckModuleName", descriptor.checkModuleName.c_str(), true);
        task->AddChild(L"ids_name", descriptor.nameTextId.c_str(), true);
        task->AddChild(L"ids_description", descriptor.descriptionTextId.c_str(), true);
        SetVidaRaridFlag(*task, L"automodepossible", possible);
        // Before the wizard's word the profile is warn: report only.
        if (added)
            WriteChoice(*task, ChoiceForProfile(ProfileOf(document), possible));
        // Read from the element, not computed from the profile, so a choice stored for a known
        // task earlier wins.
        choice = ReadChoice(*task);
        return changed;
    });
    return choice;
}

TaskChoice HostSettings::Choice(const std::wstring& taskId) const
{
    // An unknown task gets all flags off: not disabled, and not solving by itself.
    TaskChoice choice;
    Read([&](SimpleXMLElement&, SimpleXMLElement& settings) {
        if (SimpleXMLElement* task = settings.FindChild(taskId.c_str()))
            choice = ReadChoice(*task);
    });
    return choice;
}

void HostSettings::AddEvent(const std::wstring& taskId, const VidaRaridEntry& entry)
{
    (void)Update([&](SimpleXMLElement&, SimpleXMLElement& settings) {
        SimpleXMLElement* task = settings.FindChild(taskId.c_str());
        // Events go only to a task that EnsureTask has added; for another id nothing is written.
        if (task == nullptr)
            return false;
        SimpleXMLElement* events = task->FindChild(kEvents);
        if (events == nullptr)
            events = task->AddChild(kEvents, L"");
        SYSTEMTIME now = {};
        GetSystemTime(&now);
        wchar_t stamp[32] = {};
        swprintf_s(stamp, L"%04u-%02u-%02uT%02u:%02u:%02uZ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                   now.wSecond);
        SimpleXMLElement* event = events->AddChild(L"event", L"");
        event->AddChild(L"time", stamp);
        event->AddChild(L"id", entry.id.c_str());
        event->AddChild(L"name", entry.name.c_str());
        event->AddChild(L"state", entry.state);
        // The oldest event stands first: the 21st one added pushes out the one at index 0. The
        // loop also cuts down a longer list found in the file.
        while (events->GetChildCount() > kMaxEvents)
            events->RemoveChildAt(0);
        return true;
    });
}

ULONGLONG HostSettings::WriteStamp() const
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(m_path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    // The size too: two writes within the clock's step still differ in most cases.
    const ULONGLONG written =
        (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    // Good only for telling equal from different, not for order. The added 1 keeps 0 for a missing
    // file: a time and size of zero would still give 1.
    return written * 31 + data.nFileSizeLow + 1;
}
} // namespace vidazuzevudiruv
