#pragma once
// Walks of open registry keys for the readers of what the machine uses: the
// names of a key's sub-keys, and every value of a key with its type and data,
// however many there are and whatever was stored (a text without its closing
// zero, a count as text or as bytes).
//
//   for (const std::wstring& name : SubKeyNames(key)) ...
//   ForEachValue(key, [](const RegistryValue& value) { ... value.Text() ... });
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace appremover
{
// The names of the sub-keys of an open key.
[[nodiscard]] std::vector<std::wstring> SubKeyNames(HKEY key);

struct RegistryValue
{
    std::wstring name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;

    [[nodiscard]] bool IsText() const { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }
    // The texts of a REG_SZ or REG_EXPAND_SZ (one) or a REG_MULTI_SZ (each);
    // none for other types. Variables stay as written.
    [[nodiscard]] std::vector<std::wstring> Texts() const;
    // A count as people and installers store one: a DWORD or QWORD, a
    // number written as text, or up to eight bytes of a binary value, low
    // byte first. None when the data holds no number.
    [[nodiscard]] std::optional<uint64_t> Count() const;
};

// Every value of an open key; a value changed while the key is read is passed over.
void ForEachValue(HKEY key, const std::function<void(const RegistryValue& value)>& visit);

// The text of a value of an open key (REG_SZ and REG_EXPAND_SZ as stored); empty otherwise.
[[nodiscard]] std::wstring ReadText(HKEY key, const wchar_t* name);
} // namespace appremover
