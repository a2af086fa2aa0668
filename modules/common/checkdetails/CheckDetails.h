#pragma once
// A check module's findings: entries with optional sub-entries, each with a
// name, an additional text (a number or a size such as "1.5 GB") and a check
// box, shown in a display order of their own. Saved per module identifier as
// <UserContentPath>\checkdetails\<identifier>.result and reused for a week.
//
// Addressing: most operations take (entry, sub, byPosition). With byPosition
// the entry number is a display position; a sub number below 0 or not below
// the entry's sub count addresses the entry itself; an entry number out of
// range makes getters return empty texts/false and setters do nothing.
#include <cstdint>
#include <string>
#include <vector>

struct CheckDetailItem
{
    std::wstring name;
    std::wstring additional;
    bool active = true;
    int32_t subCount = 0;
    std::vector<CheckDetailItem> subEntries;
    bool enabled = true;
};

class CCheckDetails
{
  public:
    // Reused results must be younger than this.
    static constexpr int32_t kMaxReuseAgeSeconds = 604800;
    static constexpr uint64_t kNoSize = ~0ull;
    // A .result file beyond this is not read: tens of thousands of findings fit.
    static constexpr uint64_t kMaxResultFileBytes = 4ull * 1024 * 1024;

    CCheckDetails();
    virtual ~CCheckDetails();

    // A new entry (parentIndex out of range; returns its index) or a new
    // sub-entry of entry parentIndex (returns its sub number).
    int32_t AddEntry(const std::wstring& name, const std::wstring& additional, bool active, int32_t parentIndex,
                     bool enabled);
    void Clear();

    // The entry's sub count; the number of entries for an entry out of range.
    [[nodiscard]] int32_t GetCount(int32_t entry, bool byPosition) const;
    [[nodiscard]] std::wstring GetName(int32_t entry, int32_t sub, bool byPosition) const;
    [[nodiscard]] std::wstring GetAdditional(int32_t entry, int32_t sub, bool byPosition) const;
    [[nodiscard]] bool IsActive(int32_t entry, int32_t sub, bool byPosition) const;
    [[nodiscard]] bool IsEnabled(int32_t entry, int32_t sub, bool byPosition) const;
    void SetAdditional(const std::wstring& text, int32_t entry, int32_t sub, bool byPosition);
    // A sub-entry's flag also lifts its entry, and the last sub-entry cleared
    // clears it; an entry's flag is handed to all its sub-entries.
    void SetActive(bool value, int32_t entry, int32_t sub, bool byPosition);

    // An empty name keeps the name label; empty count/additional labels hide those columns.
    void SetLabels(const std::wstring& name, const std::wstring& count, const std::wstring& additional,
                   const std::wstring& checkBox);
    void GetLabels(std::wstring* name, std::wstring* count, std::wstring* additional, std::wstring* checkBox) const;

    // Searches from the last entry; with an empty subName the entry alone decides.
    [[nodiscard]] bool FindEntry(int32_t* entryIndex, int32_t* subIndex, const std::wstring& name,
                                 const std::wstring& subName) const;

    // Stable sorts of the display order only.
    void SortByName(bool ascending);
    void SortByCount(bool ascending);
    void SortByAdditional(bool ascending);
    void SortByActive(bool inactiveFirst);

    // The entry index shown at a display position, or -1.
    [[nodiscard]] int32_t EntryAtPosition(int32_t position) const;

    void Save(const std::wstring& identifier) const;
    // With the time of the findings: a change of ticks keeps the age of the scan it belongs to.
    void Save(const std::wstring& identifier, int64_t time) const;
    // Age of the saved result in seconds, or -1 (object unchanged) when there is none.
    int32_t Load(const std::wstring& identifier);
    // Tests and callers with a folder of their own.
    void SaveToFile(const std::wstring& path, int64_t time) const;
    int32_t LoadFromFile(const std::wstring& path, int64_t now);

    // Bytes of a size text such as "1.5 GB"; NoSize without a unit.
    [[nodiscard]] static uint64_t ParseSizeText(const std::wstring& text);
    // Whether a saved result of that age can be shown instead of a scan.
    [[nodiscard]] static bool IsReusableAge(int32_t age);

  private:
    [[nodiscard]] const CheckDetailItem* Item(int32_t entry, int32_t sub, bool byPosition) const;
    [[nodiscard]] CheckDetailItem* Entry(int32_t entry, bool byPosition);
    template <typename OutOfOrder> void BubbleSort(OutOfOrder outOfOrder);
    void LoadDefaultLabels();

    std::vector<CheckDetailItem> m_entries;
    std::vector<int32_t> m_order;
    int32_t m_entryCount = 0;
    std::wstring m_labelName;
    std::wstring m_labelCount;
    std::wstring m_labelAdditional;
    std::wstring m_labelCheckBox;
};
