/*
 * Keeps texts in the order added, each with a caller's pointer, and finds them again without
 * regard to case. Add stores the entry in a vector and its position in a map keyed by hash; Find
 * hashes the sought text the same way and compares only the entries under that hash. Positions
 * stay valid until Clear, since no entry is removed singly.
 */
#include "modules/common/regbackup/ChainedStringList.h"

#include <windows.h>

namespace regscrub
{

int32_t HashListText(const wchar_t* text)
{
    std::wstring lowered(text ? text : L"");
    // The terminator is hashed too, so the buffer is never empty: "A" and "a" both give 0x61, then
    // 0x610.
    lowered.push_back(L'\0');
    CharLowerBuffW(lowered.data(), static_cast<DWORD>(lowered.size()));
    uint32_t hash = 0;
    for (const wchar_t character : lowered)
    {
        hash = hash * 16 + static_cast<uint16_t>(character);
        if (hash >= 0x10000000u)
        {
            // Folds the top four bits into bits 4 to 7 and clears them: 0x12345678 becomes
            // 0x02345668.
            hash = (hash ^ ((hash >> 28) * 16)) & ~(hash & 0xF0000000u);
        }
    }
    return static_cast<int32_t>(hash & 0x7FFFFFFFu);
}

// Duplicates are not refused; a caller that wants each text once asks Find first.
int ChainedStringListW::Add(const std::wstring& text, void* user)
{
    const int position = GetCount();
    const int32_t hash = HashListText(text.c_str());
    m_entries.push_back({text, hash, user});
    m_byHash.emplace(hash, position);
    return position;
}

int ChainedStringListW::Find(const std::wstring& text) const
{
    // Different texts can share a hash, so the text comparison decides.
    const auto [first, last] = m_byHash.equal_range(HashListText(text.c_str()));
    for (auto match = first; match != last; ++match)
    {
        const std::wstring& candidate = m_entries[static_cast<size_t>(match->second)].text;
        if (candidate.size() == text.size() &&
            CompareStringOrdinal(candidate.c_str(), static_cast<int>(candidate.size()), text.c_str(),
                                 static_cast<int>(text.size()), TRUE) == CSTR_EQUAL)
        {
            return match->second;
        }
    }
    return -1;
}

const std::wstring& ChainedStringListW::GetText(int position) const
{
    // Outlives the call, so a position out of range can still return a reference.
    static const std::wstring none;
    return position >= 0 && position < GetCount() ? m_entries[static_cast<size_t>(position)].text : none;
}

void* ChainedStringListW::GetUser(int position) const
{
    return position >= 0 && position < GetCount() ? m_entries[static_cast<size_t>(position)].user : nullptr;
}

void ChainedStringListW::Clear()
{
    m_entries.clear();
    m_byHash.clear();
}

} // namespace regscrub
