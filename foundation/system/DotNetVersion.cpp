/*
 * Searches the registry for .NET Framework setup entries and turns the highest one into a text.
 * ReadDotNetVersion walks the same path in both registry views; ReadView gets one candidate from
 * each release key, and KeepHigher folds it into a single Found carried across both views. Version
 * and service pack travel together in that record, so the text cannot pair one key's version with
 * another key's service pack.
 */
#include "foundation/system/DotNetVersion.h"

#include "foundation/registry/RegRead.h"
#include "foundation/registry/RegistryValues.h"
#include "foundation/text/TextUtilities.h"

#include <string>
#include <vector>

namespace
{
constexpr DWORD kSubKeyNameChars = 256;

struct Found
{
    CString version;
    CString servicePack;
    bool hasServicePack = false;
};

std::vector<std::wstring> SubKeyNames(HKEY key)
{
    std::vector<std::wstring> names;
    wchar_t name[kSubKeyNameChars] = {};
    for (DWORD index = 0;; ++index)
    {
        // RegEnumKeyExW overwrites this with the length it found, so it must hold the full buffer
        // size again before each call.
        DWORD chars = kSubKeyNameChars;
        const LSTATUS status = RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA)
            continue; // a name longer than any setup key: not one of them
        if (status != ERROR_SUCCESS)
            break;
        names.emplace_back(name, chars);
    }
    return names;
}

Found ReadVersionValues(HKEY key)
{
    Found found;
    found.version = RegReadStringValue(key, CString(L"Version"));
    // Presence is kept apart from the text, so an "SP" value that reads as empty still puts "SP "
    // into the result.
    found.hasServicePack = HasValue(key, L"SP");
    if (found.hasServicePack)
        found.servicePack = RegReadStringValue(key, CString(L"SP"));
    return found;
}

// The higher of the two; the one held on a tie.
void KeepHigher(Found& held, const Found& candidate)
{
    if (candidate.version.IsEmpty())
        return;
    if (held.version.IsEmpty() || GetHigherVersion(held.version, candidate.version) != held.version)
        held = candidate;
}

void ReadView(HKEY root, const wchar_t* ndpPath, REGSAM view, Found& best)
{
    const UniqueKey ndp = OpenRegKey(root, ndpPath, KEY_READ | view);
    if (!ndp)
        return;
    for (const std::wstring& name : SubKeyNames(ndp.Get()))
    {
        const UniqueKey release = OpenRegKey(ndp.Get(), name, KEY_READ | view);
        if (!release)
            continue;
        Found found = ReadVersionValues(release.Get());
        // A release key without its own "Version" may keep it one level down, as v4 does under
        // Client and Full. The best of those sub-keys then stands for the whole release.
        if (found.version.IsEmpty())
        {
            for (const std::wstring& inner : SubKeyNames(release.Get()))
            {
                const UniqueKey profile = OpenRegKey(release.Get(), inner, KEY_READ | view);
                if (profile)
                    KeepHigher(found, ReadVersionValues(profile.Get()));
            }
        }
        KeepHigher(best, found);
    }
}
} // namespace

CString ReadDotNetVersion(HKEY root, const wchar_t* ndpPath)
{
    Found best;
    ReadView(root, ndpPath, KEY_WOW64_32KEY, best);
    ReadView(root, ndpPath, KEY_WOW64_64KEY, best);
    if (best.version.IsEmpty())
        return CString(L"0");
    CString text = best.version;
    if (best.hasServicePack)
    {
        text += L"SP ";
        text += best.servicePack;
    }
    return text;
}

CString GetDotNetVersion()
{
    // Initialised on the first call only; a Framework installed later is not seen until the
    // process restarts.
    static const CString version = ReadDotNetVersion(HKEY_LOCAL_MACHINE, kDotNetSetupKey);
    return version;
}
