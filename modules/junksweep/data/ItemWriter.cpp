#include "modules/junksweep/data/ItemWriter.h"

namespace junksweep
{
void ItemWriter::Add(const std::wstring& path, const std::wstring& drive, uint64_t size,
                     const std::shared_ptr<const std::wstring>& base)
{
    if (m_written < m_items.size())
    {
        // The texts keep their room: no allocation while the new path fits the old one's.
        TrashItem& item = m_items[m_written];
        item.path.assign(path);
        item.drive.assign(drive);
        item.size = size;
        item.handled = false;
        item.base = base;
    }
    else
    {
        m_items.push_back({path, drive, size, false, base});
    }
    ++m_written;
}
} // namespace junksweep
