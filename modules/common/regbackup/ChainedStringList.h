#pragma once
// The key sections an export file already holds, so that every section is
// written once per file. Texts compare without regard to case, as the
// registry compares key names; each keeps a caller's pointer beside it.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace regscrub
{

// Case-blind hash of a text: equal for texts that differ only in case.
[[nodiscard]] int32_t HashListText(const wchar_t* text);

class ChainedStringListW
{
  public:
    ChainedStringListW() = default;
    ChainedStringListW(const ChainedStringListW&) = delete;
    ChainedStringListW& operator=(const ChainedStringListW&) = delete;

    // Position of the new entry (entries keep the order they were added in).
    int Add(const std::wstring& text, void* user = nullptr);
    // Position of the entry with that text in any case, or -1.
    [[nodiscard]] int Find(const std::wstring& text) const;
    [[nodiscard]] const std::wstring& GetText(int position) const;
    [[nodiscard]] void* GetUser(int position) const;
    [[nodiscard]] int GetCount() const { return static_cast<int>(m_entries.size()); }
    void Clear();

  private:
    struct Entry
    {
        std::wstring text;
        int32_t hash = 0;
        void* user = nullptr;
    };

    std::vector<Entry> m_entries;
    // Positions by hash: a large backup holds many thousand sections, and
    // every section written looks up each of its ancestors.
    std::unordered_multimap<int32_t, int> m_byHash;
};

} // namespace regscrub
