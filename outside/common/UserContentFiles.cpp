/*
 * Turns the user content folder and names below it into checked paths, converts text to UTF-8 and
 * passes appends on to the data folder door.
 */
#include "outside/common/UserContentFiles.h"

#include "platform/DataFolderDoor.h"

#include <windows.h>

std::wstring UserContentFolder()
{
    return HostUserContentFolder();
}

std::wstring UserContentSubfolderOf(const std::wstring& parent, const wchar_t* name, HeldChain::Tracing tracing)
{
    // An empty parent gives an empty result, so a failed lookup can be handed straight on.
    if (parent.empty())
        return {};
    // Elevated processes write here, where anyone may make a folder or a link
    // first: a folder that leads elsewhere is never written into.
    HeldChain chain(tracing);
    if (!chain.HoldBelow(parent, name, HeldChain::kMakeBase))
        return {};
    std::wstring folder = chain.Path();
    // Drops the trailing backslash, so the result can serve as a parent again.
    folder.pop_back();
    return folder;
}

std::wstring UserContentSubfolder(const wchar_t* name, HeldChain::Tracing tracing)
{
    return UserContentSubfolderOf(UserContentFolder(), name, tracing);
}

std::string ToUtf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    // The length is passed instead of relying on a terminator, so n counts only the text's own
    // bytes: one accented letter such as é gives 2.
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

bool AppendToFile(const std::wstring& path, const std::string& bytes)
{
    return AppendDataFile(path, bytes);
}
