// What Windows Installer and SharedDLLs keep for the products installed: the
// components' key paths, the Installer's folder list, the cached packages of
// products whose components name no folder, and the counted shared files.
#include "modules/appremover/engine/MachineUse.h"
#include "modules/appremover/engine/InstallerPackage.h"
#include "modules/appremover/engine/PathsInText.h"
#include "modules/appremover/engine/RegistryWalk.h"

#include "platform/Handles.h"
#include "platform/LazyFunction.h"

#include <windows.h>

#include <msi.h>

#include <map>

namespace appremover
{
namespace
{
// A component path longer than this is asked for again with room for it.
constexpr DWORD kValueDataChars = 1024;
// Component and product codes in braces, with the closing zero.
constexpr DWORD kGuidChars = 39;
// The client a permanent component is registered for: no product.
constexpr wchar_t kNoProduct[] = L"00000000000000000000000000000000";
constexpr REGSAM kInstallerView = KEY_READ | KEY_WOW64_64KEY;

using MsiEnumComponentsFn = UINT(WINAPI*)(DWORD, LPWSTR);
using MsiEnumClientsFn = UINT(WINAPI*)(LPCWSTR, DWORD, LPWSTR);
using MsiGetComponentPathFn = INSTALLSTATE(WINAPI*)(LPCWSTR, LPCWSTR, LPWSTR, LPDWORD);
using MsiGetProductInfoFn = UINT(WINAPI*)(LPCWSTR, LPCWSTR, LPWSTR, LPDWORD);
// Bound only when the registry cannot be read: most runs never load msi.dll.
constinit LazyFunction<MsiEnumComponentsFn> s_enumComponents{L"msi.dll", "MsiEnumComponentsW"};
constinit LazyFunction<MsiEnumClientsFn> s_enumClients{L"msi.dll", "MsiEnumClientsW"};
constinit LazyFunction<MsiGetComponentPathFn> s_getComponentPath{L"msi.dll", "MsiGetComponentPathW"};
constinit LazyFunction<MsiGetProductInfoFn> s_getProductInfo{L"msi.dll", "MsiGetProductInfoW"};

// One installed product as its registrations tell it.
struct ProductRecord
{
    std::wstring name;
    std::wstring localPackage;
    std::wstring installLocation;
    // Component code -> the key path registered for this product.
    std::map<std::wstring, std::wstring> components;
    // Some component's key path names no folder: only the package places it.
    bool needsPackage = false;
    uint32_t holder = 0;
    bool hasHolder = false;
};

using Products = std::map<std::wstring, ProductRecord>; // product code in braces, upper case

void Register(Products& products, const std::wstring& product, const std::wstring& component,
              const std::wstring& keyPath)
{
    ProductRecord& record = products[product];
    record.components.emplace(component, keyPath);
    if (ComponentKeyPathFile(keyPath).empty())
        record.needsPackage = true;
}

void KeepFirst(std::wstring& into, const std::wstring& from)
{
    if (into.empty())
        into = from;
}

void ReadProductProperties(Products& products, HKEY account)
{
    for (auto& [code, record] : products)
    {
        UniqueKey properties;
        if (RegOpenKeyExW(account, (L"Products\\" + PackedGuid(code) + L"\\InstallProperties").c_str(), 0,
                          kInstallerView, properties.Receive()) != ERROR_SUCCESS)
            continue;
        if (record.name.empty())
            record.name = ReadText(properties.Get(), L"DisplayName");
        if (record.localPackage.empty())
            record.localPackage = ReadText(properties.Get(), L"LocalPackage");
        if (record.installLocation.empty())
            record.installLocation = ReadText(properties.Get(), L"InstallLocation");
    }
}

// Every account's registrations below UserData: <account>\Components\<component>
// holds one value per product that uses it (a permanent component's for no product).
bool ReadRegistrations(const RegistryPlace& userData, Products& products)
{
    UniqueKey accounts;
    if (RegOpenKeyExW(userData.root, userData.path.c_str(), 0, kInstallerView, accounts.Receive()) != ERROR_SUCCESS)
        return false;
    for (const std::wstring& accountName : SubKeyNames(accounts.Get()))
    {
        UniqueKey account;
        UniqueKey components;
        if (RegOpenKeyExW(accounts.Get(), accountName.c_str(), 0, kInstallerView, account.Receive()) != ERROR_SUCCESS ||
            RegOpenKeyExW(account.Get(), L"Components", 0, kInstallerView, components.Receive()) != ERROR_SUCCESS)
            continue;
        Products ofAccount;
        for (const std::wstring& name : SubKeyNames(components.Get()))
        {
            UniqueKey component;
            if (RegOpenKeyExW(components.Get(), name.c_str(), 0, kInstallerView, component.Receive()) != ERROR_SUCCESS)
                continue;
            const std::wstring componentCode = UnpackedGuid(name);
            ForEachValue(component.Get(), [&](const RegistryValue& value) {
                const std::vector<std::wstring> texts = value.Texts();
                const std::wstring keyPath = texts.empty() ? std::wstring() : texts.front();
                const std::wstring product =
                    _wcsicmp(value.name.c_str(), kNoProduct) == 0 ? L"" : UnpackedGuid(value.name);
                Register(ofAccount, product, componentCode, keyPath);
            });
        }
        // The products' own records are in the same account as their components.
        ReadProductProperties(ofAccount, account.Get());
        for (auto& [code, record] : ofAccount)
        {
            ProductRecord& merged = products[code];
            merged.components.merge(record.components);
            merged.needsPackage = merged.needsPackage || record.needsPackage;
            KeepFirst(merged.name, record.name);
            KeepFirst(merged.localPackage, record.localPackage);
            KeepFirst(merged.installLocation, record.installLocation);
        }
    }
    return true;
}

// What the Installer's own calls tell, for a machine whose registry keeps
// its records from us: every product that uses every component.
void ReadRegistrationsByCalls(Products& products)
{
    const auto enumComponents = s_enumComponents.Get();
    const auto enumClients = s_enumClients.Get();
    const auto getComponentPath = s_getComponentPath.Get();
    const auto getProductInfo = s_getProductInfo.Get();
    if (!enumComponents || !enumClients || !getComponentPath || !getProductInfo)
        return;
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
            if (state != INSTALLSTATE_LOCAL && state != INSTALLSTATE_ABSENT && state != INSTALLSTATE_SOURCE)
                path.clear();
            std::wstring code = product;
            CharUpperBuffW(code.data(), static_cast<DWORD>(code.size()));
            std::wstring componentCode = component;
            CharUpperBuffW(componentCode.data(), static_cast<DWORD>(componentCode.size()));
            Register(products, code, componentCode, path.c_str());
        }
    }
    for (auto& [code, record] : products)
    {
        const auto property = [&](const wchar_t* name) {
            std::wstring text(kValueDataChars, L'\0');
            DWORD length = static_cast<DWORD>(text.size());
            return getProductInfo(code.c_str(), name, text.data(), &length) == ERROR_SUCCESS
                       ? std::wstring(text.c_str())
                       : std::wstring();
        };
        record.localPackage = property(L"LocalPackage");
        record.name = property(L"InstalledProductName");
        record.installLocation = property(L"InstallLocation");
    }
}

uint32_t HolderOf(MachineUse& use, const std::wstring& code, ProductRecord& record)
{
    if (!record.hasHolder)
    {
        std::wstring text =
            code.empty() ? L"a permanent Windows Installer component" : L"the Windows Installer product " + code;
        if (!record.name.empty())
            text += L" \"" + record.name + L"\"";
        record.holder = use.Holder(std::move(text));
        record.hasHolder = true;
    }
    return record.holder;
}

// The folders of a product's registered components, from its cached package.
void AddPackageFolders(MachineUse& use, const std::wstring& code, ProductRecord& record,
                       const DirectoryFolders& standard)
{
    if (record.localPackage.empty())
        return;
    const std::optional<PackageTables> tables = ReadPackageTables(record.localPackage);
    if (!tables)
        return;
    const DirectoryFolders folders = ResolveDirectories(*tables, record.components, standard);
    for (const PackageComponent& component : tables->components)
    {
        const auto folder = folders.find(component.directory);
        if (record.components.count(component.componentId) && folder != folders.end())
            use.Add(folder->second, HolderOf(use, code, record), UseKind::Counted);
    }
}

void ReadFolderList(MachineUse& use, const RegistryPlace& folders)
{
    UniqueKey key;
    if (RegOpenKeyExW(folders.root, folders.path.c_str(), 0, kInstallerView, key.Receive()) != ERROR_SUCCESS)
        return;
    const uint32_t holder = use.Holder(L"Windows Installer's list of the folders it keeps (Installer\\Folders)");
    // Each value's name is a folder an installed product uses.
    ForEachValue(key.Get(), [&](const RegistryValue& value) {
        for (std::wstring& folder : ExpandedPath(value.name))
            use.Add(ComponentKeyPathFile(folder), holder, UseKind::Counted);
    });
}
} // namespace

void ReadInstallerComponents(MachineUse& use, const RegistryPlace& userData, const RegistryPlace& folders)
{
    Products products;
    if (!ReadRegistrations(userData, products))
        ReadRegistrationsByCalls(products);
    bool packages = false;
    for (auto& [code, record] : products)
    {
        for (const auto& [component, keyPath] : record.components)
            use.Add(ComponentKeyPathFile(keyPath), HolderOf(use, code, record), UseKind::Counted);
        use.AddPathsIn(record.installLocation, HolderOf(use, code, record), UseKind::Counted);
        packages = packages || (record.needsPackage && !code.empty());
    }
    ReadFolderList(use, folders);
    if (!packages)
        return;
    const DirectoryFolders standard = InstallerStandardFolders();
    for (auto& [code, record] : products)
    {
        if (record.needsPackage && !code.empty())
            AddPackageFolders(use, code, record, standard);
    }
}

void ReadSharedDlls(MachineUse& use, const RegistryPlace& sharedDlls)
{
    const uint32_t holder = use.Holder(L"SharedDLLs");
    // 32-bit installers count their files in their own view.
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
    {
        UniqueKey key;
        if (RegOpenKeyExW(sharedDlls.root, sharedDlls.path.c_str(), 0, KEY_READ | view, key.Receive()) != ERROR_SUCCESS)
            continue;
        ForEachValue(key.Get(), [&](const RegistryValue& value) {
            // 0 means no one uses the file any more; a count that cannot be
            // read says nothing of the kind.
            const std::optional<uint64_t> count = value.Count();
            if (count && *count == 0)
                return;
            for (std::wstring& file : ExpandedPath(value.name))
                use.Add(ComponentKeyPathFile(file), holder, UseKind::Counted);
        });
    }
}
} // namespace appremover
