#pragma once
// The found-file tree: a root, one volume item per drive, folder items along
// the former paths of the found files, and the file items. Items own their
// children; everything is copied out of the engine's records and the bin's
// index files, so the tree outlives both.
//
//   FoundTree tree;                                        // root of kind Unset
//   FoundItem* volume = tree.root.AddChild(FoundItem(FoundItemKind::Volume, L"C:"));
//   FoundItem* file = volume->AddChild(FoundItem(FoundItemKind::File, L"report.txt"));
//   tree.found.push_back(file);                            // the flat found list
//   tree.SortFound();                                      // by CompareItemNames, stable
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace filerescue
{
enum class FoundItemKind : int32_t
{
    Folder = 0,
    File = 1,
    Volume = 2,
    Unset = 3,
};

enum class FileCategory : int32_t
{
    None = 0,
    Other = 1,
    Audio = 2,
    Video = 4,
    Photo = 8,
};

// The text upper-cased by the platform's rules (all letters, not only A-Z).
[[nodiscard]] std::wstring UpperText(std::wstring text);

// The category of an extension (without its dot, any case): audio, video and
// photo lists in that order, Other when none holds it.
[[nodiscard]] FileCategory CategoryOfExtension(const std::wstring& extension);

class FoundItem
{
  public:
    FoundItem() = default;
    FoundItem(FoundItemKind kind, const std::wstring& name);
    FoundItem(FoundItem&& other) noexcept;
    FoundItem& operator=(FoundItem&&) = delete;
    FoundItem(const FoundItem&) = delete;
    FoundItem& operator=(const FoundItem&) = delete;

    // Sets the name, then the category from it.
    void SetName(const std::wstring& name);
    // Files: the text after the last dot gives the category (a name without a
    // dot keeps its category); every other kind has None.
    void UpdateCategory();

    // The child of the item's name: an existing one stays as it is, else the
    // item is stored. Sibling names are compared case-sensitively.
    FoundItem* AddChild(FoundItem&& item);
    [[nodiscard]] FoundItem* FindChild(const std::wstring& name) const;
    [[nodiscard]] const std::map<std::wstring, std::unique_ptr<FoundItem>>& Children() const { return m_children; }
    void ClearChildren() { m_children.clear(); }
    [[nodiscard]] FoundItem* Parent() const { return m_parent; }

    [[nodiscard]] const std::wstring& Name() const { return m_name; }
    // The display path when set, else the name.
    [[nodiscard]] const std::wstring& GetSortKey() const { return m_displayPath.empty() ? m_name : m_displayPath; }
    // The ancestors' names from the volume down to the parent, "C:\Users\Ann\".
    [[nodiscard]] std::wstring GetFolderPath() const;
    // Recycle-bin files: their file inside the bin; empty otherwise.
    [[nodiscard]] std::wstring GetSourcePath() const;
    // The former path in upper case ("C:\USERS\ANN\REPORT.TXT"); a volume's name.
    [[nodiscard]] std::wstring GetFullPath() const;
    // The sort key of the item's volume; empty when it has none.
    [[nodiscard]] std::wstring GetVolumeRoot() const;
    // The names from the topmost folder below the volume down to the item.
    [[nodiscard]] std::vector<std::wstring> GetPathComponents() const;

    [[nodiscard]] const std::wstring& DisplayPath() const { return m_displayPath; }
    void SetDisplayPath(const std::wstring& text) { m_displayPath = text; }

    FoundItemKind kind = FoundItemKind::Unset;
    int64_t size = -1;
    uint32_t state = 0;
    uint64_t time = 0; // FILETIME
    std::wstring sourcePath;
    FileCategory category = FileCategory::Other;
    uint32_t volumeIndex = 0;
    // Set by a restore that wrote the item; the page removes only those.
    bool restored = false;

  private:
    std::wstring m_name;
    std::wstring m_displayPath;
    FoundItem* m_parent = nullptr;
    std::map<std::wstring, std::unique_ptr<FoundItem>> m_children;
};

// Case-insensitive order of the sort keys.
[[nodiscard]] bool CompareItemNames(const FoundItem* a, const FoundItem* b);

// One check's result: the tree, its file items in a flat list, and the volume
// names whose positions are the items' volume indexes.
struct FoundTree
{
    FoundTree();

    // Position of the name (case-insensitive); a new name is appended.
    uint32_t GetVolumeIndex(const std::wstring& name);
    // Empties the tree and the found list together: the list points into the tree.
    void Clear();
    void SortFound();

    FoundItem root;
    std::vector<FoundItem*> found;
    std::vector<std::wstring> volumeNames;
};
} // namespace filerescue
