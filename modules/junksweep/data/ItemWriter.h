#pragma once
// Writes the files a category's scan finds over the records of the same
// category's last scan. A large tree's list made anew (a heap block for every
// path, freed again at the next scan, and the list grown step by step into
// fresh pages) costs more than the walk that finds it; written over, a rescan
// of an unchanged tree allocates nothing.
//
//   ItemWriter writer(record.items);   // the last scan's records, any number
//   writer.Add(path, drive, size, base);
//   writer.Finish();                    // the records not written over go
#include "modules/junksweep/data/TrashRecords.h"

#include <memory>
#include <string>
#include <vector>

namespace junksweep
{
class ItemWriter
{
  public:
    explicit ItemWriter(std::vector<TrashItem>& items) : m_items(items) {}
    ItemWriter(const ItemWriter&) = delete;
    ItemWriter& operator=(const ItemWriter&) = delete;

    // Every field of the record is set, as a new one would be.
    void Add(const std::wstring& path, const std::wstring& drive, uint64_t size,
             const std::shared_ptr<const std::wstring>& base);
    void Finish() { m_items.resize(m_written); }

  private:
    std::vector<TrashItem>& m_items;
    size_t m_written = 0;
};
} // namespace junksweep
