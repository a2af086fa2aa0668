#pragma once
// The store's elements by parent and name, names compared ignoring case as the
// store's own lower-casing does. A lookup makes no text: a rescan asks it
// some ten times a program.
#include <cstddef>
#include <cwctype>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

class SimpleXMLElement;

namespace software
{
// Keys are ASCII: the run-time's own lower-casing is asked only for what is not.
inline wchar_t FoldStoreChar(wchar_t c)
{
    if (c < 0x80)
        return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
    return static_cast<wchar_t>(std::towlower(c));
}

struct StoreIndexProbe
{
    const SimpleXMLElement* parent;
    std::wstring_view name;
};

struct StoreIndexKey
{
    const SimpleXMLElement* parent;
    std::wstring name;
    operator StoreIndexProbe() const { return {parent, name}; }
};

struct StoreIndexHash
{
    using is_transparent = void;
    size_t operator()(const StoreIndexProbe& probe) const
    {
        size_t hash = std::hash<const void*>()(probe.parent);
        for (const wchar_t c : probe.name)
            hash = (hash ^ static_cast<size_t>(FoldStoreChar(c))) * 1099511628211ull;
        return hash;
    }
    size_t operator()(const StoreIndexKey& key) const { return (*this)(static_cast<StoreIndexProbe>(key)); }
};

struct StoreIndexEqual
{
    using is_transparent = void;
    bool operator()(const StoreIndexProbe& left, const StoreIndexProbe& right) const
    {
        if (left.parent != right.parent || left.name.size() != right.name.size())
            return false;
        for (size_t i = 0; i < left.name.size(); ++i)
            if (FoldStoreChar(left.name[i]) != FoldStoreChar(right.name[i]))
                return false;
        return true;
    }
};

using StoreIndex = std::unordered_map<StoreIndexKey, SimpleXMLElement*, StoreIndexHash, StoreIndexEqual>;

// A mark by its section and key, both already in lower case.
using MarkName = std::pair<std::wstring, std::wstring>;
struct MarkNameHash
{
    size_t operator()(const MarkName& mark) const
    {
        const std::hash<std::wstring> text;
        return text(mark.first) * 31u + text(mark.second);
    }
};
} // namespace software
