#pragma once
// The junk records a scan builds and a deletion shrinks: categories (with
// nested sub-categories) holding the files found for their items.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace junksweep
{
// A rescan writes over the last scan's records (ItemWriter::Add): a field added
// here is set there too.
struct TrashItem
{
    std::wstring path;
    std::wstring drive; // "C:" for a path on drive C
    uint64_t size = 0;
    bool handled = false;
    // The item's own folder ("C:\...\Temp\") or, for a file item, the file's
    // own path: nothing outside it is ever deleted for this item. Shared by
    // all files of one item.
    std::shared_ptr<const std::wstring> base;

    [[nodiscard]] const std::wstring& Base() const
    {
        static const std::wstring none;
        return base ? *base : none;
    }
};

struct TrashCategory
{
    std::wstring identifier;
    std::wstring displayName;
    bool defaultActive = true;
    uint64_t size = 0;
    uint64_t deletedBytes = 0;
    bool emptied = false;
    std::vector<TrashItem> items;
    std::vector<TrashCategory> subCategories;
};

// What the data object tells its owner while it scans and deletes.
class ITrashFilesProgressHost
{
  public:
    virtual ~ITrashFilesProgressHost() = default;
    // A fraction from 0 to 1.
    virtual void OnProgress(double value) = 0;
    virtual void OnReportLine(const std::wstring& text) = 0;
};
} // namespace junksweep
