// The scheduled tasks' actions, from the task definitions Windows keeps as
// XML files below System32\Tasks (one file a task, folders as the Task
// Scheduler's folders).
#include "modules/appremover/engine/MachineUse.h"

#include "foundation/system/FsRedirectionSwitch.h"
#include "foundation/xml/XmlText.h"
#include "platform/Handles.h"

#include <cstring>

namespace appremover
{
namespace
{
// A task definition is a few kilobytes; a larger file is no task of the scheduler's.
constexpr DWORD kMaxTaskBytes = 1024 * 1024;
// Task folders nest a few levels; deeper is no folder of the scheduler's.
constexpr int kMaxDepth = 16;
// The parts of an Exec action that name files and folders.
constexpr const wchar_t* kActionElements[] = {L"Command", L"Arguments", L"WorkingDirectory"};

std::wstring SystemTasksFolder()
{
    wchar_t windows[MAX_PATH + 1] = {};
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return {};
    // A 32-bit process would be sent to SysWOW64, which holds no tasks.
    return std::wstring(windows, length) + (IsWow64(nullptr) ? L"\\Sysnative\\Tasks\\" : L"\\System32\\Tasks\\");
}

// The definition's text: the scheduler writes UTF-16 with its mark, people
// and tools also UTF-8.
std::wstring ReadDefinition(const std::wstring& file)
{
    const UniqueFileHandle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    LARGE_INTEGER size{};
    if (!handle || !GetFileSizeEx(handle.Get(), &size) || size.QuadPart <= 0 || size.QuadPart > kMaxTaskBytes)
        return {};
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!ReadFile(handle.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        return {};
    bytes.resize(read);
    const bool utf16 = (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                        static_cast<unsigned char>(bytes[1]) == 0xFE) ||
                       (bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0');
    if (utf16)
    {
        std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
        return text;
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(length), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
}

// The text of every element of that name, its entities read.
std::vector<std::wstring> ElementTexts(const std::wstring& xml, const wchar_t* name)
{
    std::vector<std::wstring> texts;
    const std::wstring open = std::wstring(L"<") + name + L">";
    const std::wstring close = std::wstring(L"</") + name + L">";
    for (size_t at = xml.find(open); at != std::wstring::npos; at = xml.find(open, at))
    {
        at += open.size();
        const size_t end = xml.find(close, at);
        if (end == std::wstring::npos)
            break;
        texts.emplace_back(XmlUnescape(CString(xml.substr(at, end - at).c_str())).GetString());
        at = end + close.size();
    }
    return texts;
}

void AddTasksBelow(MachineUse& use, const std::wstring& folder, const std::wstring& taskFolder, int depth)
{
    WIN32_FIND_DATAW found{};
    const UniqueFindHandle find(
        FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
    if (!find)
        return;
    do
    {
        const std::wstring name = found.cFileName;
        // A link leads out of the scheduler's folder.
        if (name == L"." || name == L".." || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            continue;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        {
            if (depth < kMaxDepth)
                AddTasksBelow(use, folder + name + L"\\", taskFolder + name + L"\\", depth + 1);
            continue;
        }
        const std::wstring definition = ReadDefinition(folder + name);
        std::vector<std::wstring> texts;
        for (const wchar_t* element : kActionElements)
            for (std::wstring& text : ElementTexts(definition, element))
                texts.push_back(std::move(text));
        if (texts.empty())
            continue;
        const uint32_t holder = use.Holder(L"the scheduled task \"" + taskFolder + name + L"\"");
        for (const std::wstring& text : texts)
            use.AddPathsIn(text, holder, UseKind::Program);
    } while (FindNextFileW(find.Get(), &found));
}
} // namespace

void ReadScheduledTasks(MachineUse& use, const std::wstring& tasksFolder)
{
    std::wstring folder = tasksFolder.empty() ? SystemTasksFolder() : tasksFolder;
    if (folder.empty())
        return;
    if (folder.back() != L'\\')
        folder += L'\\';
    AddTasksBelow(use, folder, L"\\", 0);
}
} // namespace appremover
