#include "tests/foundation/probe/ProbeCommands.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/ModulePaths.h"
#include "foundation/paths/Placeholders.h"
#include "foundation/registry/RegistrySettings.h"

#include <thread>

using KvOSAL::KvPath;

namespace
{
constexpr int kFirstUseThreads = 8;

std::wstring Argument(const std::vector<std::wstring>& arguments, size_t index)
{
    return index < arguments.size() ? arguments[index] : std::wstring();
}

// Every thread asks for its first text at the same moment.
std::wstring TextFromManyThreads(const std::wstring& key)
{
    std::vector<std::wstring> texts(kFirstUseThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kFirstUseThreads; ++i)
        threads.emplace_back([&texts, &key, i] { texts[i] = LoadLocalizedString(key.c_str(), true).GetString(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::wstring& text : texts)
        if (text != texts.front())
            return L"threads disagree";
    return texts.front();
}
} // namespace

bool RunProbeCommand(const std::vector<std::wstring>& arguments, std::wstring& answer)
{
    const std::wstring command = Argument(arguments, 0);
    const std::wstring first = Argument(arguments, 1);
    if (command == L"ownpath")
        answer = GetOwnModulePath().GetString();
    else if (command == L"installcfg")
        answer = GetInstallCfgPath().GetPath();
    else if (command == L"productcfg")
        answer = GetProductConfigPath().GetPath();
    else if (command == L"read")
        answer = ReadInstallCfgString(first.c_str(), Argument(arguments, 2).c_str(), Argument(arguments, 3).c_str())
                     .GetString();
    else if (command == L"channel")
        answer = GetServiceChannelName().GetString();
    else if (command == L"expand")
    {
        CString text(first.c_str());
        ExpandPlaceholders(text);
        answer = text.GetString();
    }
    else if (command == L"text")
        answer = LoadLocalizedString(first.c_str(), true, Argument(arguments, 2).c_str()).GetString();
    else if (command == L"rawtext")
        answer = LoadLocalizedString(first.c_str(), false).GetString();
    else if (command == L"threads")
        answer = TextFromManyThreads(first);
    else if (command == L"localize")
    {
        KvPath path(first.c_str());
        const bool found = LocalizeFilePath(path);
        answer = (found ? L"1 " : L"0 ") + std::wstring(path.GetPath());
    }
    else if (command == L"uninstall")
    {
        RegisterFileForUninstall(KvPath(first.c_str()));
        answer = L"done";
    }
    else if (command == L"grafix")
        answer = GetGrafixImagePath().GetPath();
    else if (command == L"settingskey")
        answer = CRegistrySettings().GetKeyPath().GetString();
    else if (command == L"settingswrite")
    {
        CRegistrySettings settings;
        answer = settings.WriteBool(first.c_str(), true) && settings.ReadBool(first.c_str(), false) ? L"1" : L"0";
    }
    else
        return false;
    return true;
}
