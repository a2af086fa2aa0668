#pragma once
// CTrashFilesData: the junk categories of the data file "trashfiles.dat"
// beside the module, the files found for them on the disk, and their deletion.
//
//   CTrashFilesData data;
//   data.SetProgressHost(&host);
//   data.Rescan();                            // a check: the disk is walked again
//   auto& categories = data.GetCategories();  // a resolve: the last check's records
//   data.DeleteCategory(0, {1}, L"");         // all but sub-entry 1
//   data.FinishDeletion();
//
// The data file is the Base64 text of an AES-enciphered XML document. A file
// is deleted only through a handle whose final path lies inside its item's own
// folder (or is the item's own file); links are never entered nor deleted
// through. No lock: the owner runs one check or resolve at a time.
#include "modules/junksweep/data/ExclusionPattern.h"
#include "modules/junksweep/data/TrashRecords.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class SimpleXMLElement;

namespace junksweep
{
class ItemWriter;

class CTrashFilesData
{
  public:
    static constexpr wchar_t kDataFileName[] = L"trashfiles.dat";
    static constexpr char kPassphrase[] = "Wq7RbN3xTe5LmK8vPc2YsHd6GaJ4Uf9Z";
    static constexpr wchar_t kWindowsUpdateId[] = L"windowsupdate";
    static constexpr wchar_t kTempFilesId[] = L"tempfiles";

    CTrashFilesData();
    ~CTrashFilesData();
    CTrashFilesData(const CTrashFilesData&) = delete;
    CTrashFilesData& operator=(const CTrashFilesData&) = delete;

    void SetProgressHost(ITrashFilesProgressHost* host) { m_host = host; }
    // Asked between files and sub-categories; none: never cancelled.
    void SetCancelQuery(std::function<bool()> query) { m_cancel = std::move(query); }
    // Tests and tools: another data file than the one beside the module.
    void SetDataFilePath(const std::wstring& path) { m_dataFilePath = path; }
    [[nodiscard]] const std::wstring& GetDataFilePath() const { return m_dataFilePath; }

    // The records; loads and scans first when no document is loaded yet.
    std::vector<TrashCategory>& GetCategories();
    // Loads the data file when needed and walks the disk again.
    std::vector<TrashCategory>& Rescan();
    [[nodiscard]] bool IsExcluded(const std::wstring& path) const;
    [[nodiscard]] const std::vector<std::wstring>& GetFixedDrives() const { return m_fixedDrives; }

    // Deletes the files of top-level category index, but for the sub-entries
    // listed in exclusions (sub-categories first, then files), and only on the
    // drive given ("C:") when it is not empty. True when the category is emptied.
    bool DeleteCategory(size_t index, std::vector<int> exclusions, const std::wstring& driveRestriction);
    // Drops emptied categories and flushes the fixed volumes.
    void FinishDeletion();

    // What the deletions since the last ResetTally did.
    struct Tally
    {
        uint64_t removedBytes = 0; // deleted at once
        uint64_t markedBytes = 0;  // left to Windows for the next start
        int deleted = 0;
        int marked = 0;
        int failed = 0; // neither deleted nor marked, refused ones included
    };
    void ResetTally() { m_tally = Tally(); }
    [[nodiscard]] const Tally& GetTally() const { return m_tally; }

  private:
    enum class ItemOutcome
    {
        Deleted,
        Marked,
        Failed,
        Refused
    };

    void Load();
    void BuildBlacklist();
    void AddPendingDeletions();
    void ScanCategories();
    // previous: the last scan's records of the category's level, whose lists this scan writes over; may be null.
    bool ParseCategory(SimpleXMLElement& element, TrashCategory& record, uint64_t* parentTotal,
                       std::vector<TrashCategory>* previous);
    void ScanItem(SimpleXMLElement& element, uint64_t& total, ItemWriter& out);
    void ScanFileItem(const std::wstring& text, SimpleXMLElement& element, uint64_t& total, ItemWriter& out);

    bool DeleteCategoryItems(TrashCategory& category, std::vector<int>* exclusions,
                             const std::wstring& driveRestriction);
    ItemOutcome DeleteItemFile(const TrashItem& item);
    void RemoveEmptiedFolders(const std::vector<std::wstring>& folders);
    [[nodiscard]] bool IsCancelled() const { return m_cancel && m_cancel(); }
    void Report(const wchar_t* key, const std::wstring& path);

    ITrashFilesProgressHost* m_host = nullptr;
    std::function<bool()> m_cancel;
    Tally m_tally;
    std::wstring m_dataFilePath;
    std::unique_ptr<SimpleXMLElement> m_document;
    // The document was read and deciphered; a failed read is not tried again.
    bool m_loaded = false;
    std::vector<ExclusionPattern> m_blacklist;
    std::vector<ExclusionPattern> m_exclusions;
    std::vector<std::wstring> m_fixedDrives;
    std::vector<TrashCategory> m_categories;
};
} // namespace junksweep
