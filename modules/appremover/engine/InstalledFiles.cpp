#include "modules/appremover/engine/InstalledFiles.h"

#include "platform/Handles.h"
#include "platform/LazyFunction.h"

#include <windows.h>

#include <msi.h>

#include <cwctype>
#include <functional>
#include <vector>

namespace appremover
{
namespace
{
// A component path longer than this is asked for again with room for it.
constexpr DWORD kValueDataChars = 1024;
// Component and product codes in braces, with the closing zero.
constexpr DWORD kGuidChars = 39;

using MsiEnumComponentsFn = UINT(WINAPI*)(DWORD, LPWSTR);
using MsiEnumClientsFn = UINT(WINAPI*)(LPCWSTR, DWORD, LPWSTR);
using MsiGetComponentPathFn = INSTALLSTATE(WINAPI*)(LPCWSTR, LPCWSTR, LPWSTR, LPDWORD);
// Bound only when the registry cannot be read: most runs never load msi.dll.
constinit LazyFunction<MsiEnumComponentsFn> s_enumComponents{L"msi.dll", "MsiEnumComponentsW"};
constinit LazyFunction<MsiEnumClientsFn> s_enumClients{L"msi.dll", "MsiEnumClientsW"};
constinit LazyFunction<MsiGetComponentPathFn> s_getComponentPath{L"msi.dll", "MsiGetComponentPathW"};

// Every text value of an open key, and the number of every DWORD value.
void ForEachValue(
    HKEY key,
    const std::function<void(const std::wstring& name, DWORD type, const std::wstring& text, DWORD number)>& visit)
{
    DWORD values = 0;
    DWORD longestName = 0;
    DWORD longestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &longestName, &longestData,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return;
    std::vector<wchar_t> name(longestName + 1);
    // Room for a closing zero the stored text may lack.
    std::vector<wchar_t> data(longestData / sizeof(wchar_t) + 2);
    for (DWORD index = 0; index < values; ++index)
    {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD type = 0;
        DWORD bytes = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
        // A value changed since the key was measured is passed over.
        if (RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                          &bytes) != ERROR_SUCCESS)
            continue;
        const std::wstring valueName(name.data(), nameLength);
        if (type == REG_DWORD && bytes == sizeof(DWORD))
            visit(valueName, type, {}, *reinterpret_cast<const DWORD*>(data.data()));
        else if (type == REG_SZ || type == REG_EXPAND_SZ)
            visit(valueName, type, std::wstring(data.data(), wcsnlen(data.data(), bytes / sizeof(wchar_t))), 0);
    }
}

void Add(std::vector<std::wstring>& files, const std::wstring& keyPath)
{
    std::wstring file = ComponentKeyPathFile(keyPath);
    if (!file.empty())
        files.push_back(std::move(file));
}

// What the Installer's own calls tell, for a machine whose registry keeps
// its records from us: every product that uses every component.
std::vector<std::wstring> InstallerComponentFilesByCalls()
{
    std::vector<std::wstring> files;
    const auto enumComponents = s_enumComponents.Get();
    const auto enumClients = s_enumClients.Get();
    const auto getComponentPath = s_getComponentPath.Get();
    if (!enumComponents || !enumClients || !getComponentPath)
        return files;
    wchar_t component[kGuidChars] = {};
    for (DWORD index = 0; enumComponents(index, component) == ERROR_SUCCESS; ++index)
    {
        wchar_t product[kGuidChars] = {};
        for (DWORD client = 0; enumClients(component, client, product) == ERROR_SUCCESS; ++client)
        {
            std::wstring path(kValueDataChars, L'\0');
            DWORD length = static_cast<DWORD>(path.size());
            INSTALLSTATE state = getComponentPath(product, component, path.data(), &length);
            if (state == INSTALLSTATE_MOREDATA)
            {
                path.resize(++length);
                state = getComponentPath(product, component, path.data(), &length);
            }
            // A key path whose file is gone still marks the product's folder.
            if (state == INSTALLSTATE_LOCAL || state == INSTALLSTATE_ABSENT || state == INSTALLSTATE_SOURCE)
                Add(files, std::wstring(path.c_str()));
        }
    }
    return files;
}
} // namespace

std::wstring ComponentKeyPathFile(const std::wstring& keyPath)
{
    std::wstring path = keyPath;
    // "C?\..." is a file whose use SharedDLLs counts; the drive is the same.
    if (path.size() >= 3 && iswalpha(path[0]) && path[1] == L'?' && path[2] == L'\\')
        path[1] = L':';
    const bool drive = path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
    const bool share = path.size() > 2 && path[0] == L'\\' && path[1] == L'\\';
    return drive || share ? path : std::wstring();
}

std::vector<std::wstring> InstallerComponentFiles(const RegistryPlace& userData)
{
    constexpr REGSAM kRead = KEY_READ | KEY_WOW64_64KEY;
    UniqueKey accounts;
    if (RegOpenKeyExW(userData.root, userData.path.c_str(), 0, kRead, accounts.Receive()) != ERROR_SUCCESS)
        return InstallerComponentFilesByCalls();
    std::vector<std::wstring> files;
    for (const std::wstring& account : SubKeyNames(accounts.Get()))
    {
        UniqueKey components;
        if (RegOpenKeyExW(accounts.Get(), (account + L"\\Components").c_str(), 0, kRead, components.Receive()) !=
            ERROR_SUCCESS)
            continue;
        for (const std::wstring& name : SubKeyNames(components.Get()))
        {
            UniqueKey component;
            if (RegOpenKeyExW(components.Get(), name.c_str(), 0, kRead, component.Receive()) != ERROR_SUCCESS)
                continue;
            ForEachValue(component.Get(),
                         [&](const std::wstring&, DWORD, const std::wstring& text, DWORD) { Add(files, text); });
        }
    }
    return files;
}

std::vector<std::wstring> CountedSharedFiles(const RegistryPlace& sharedDlls)
{
    std::vector<std::wstring> files;
    // 32-bit installers count their files in their own view.
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
    {
        UniqueKey key;
        if (RegOpenKeyExW(sharedDlls.root, sharedDlls.path.c_str(), 0, KEY_READ | view, key.Receive()) != ERROR_SUCCESS)
            continue;
        ForEachValue(key.Get(), [&](const std::wstring& name, DWORD type, const std::wstring& text, DWORD number) {
            // A count kept as text is still a count; 0 means no one uses the file any more.
            const unsigned long count = type == REG_DWORD ? number : wcstoul(text.c_str(), nullptr, 10);
            if (count > 0 && !name.empty())
                files.push_back(name);
        });
    }
    return files;
}
} // namespace appremover
