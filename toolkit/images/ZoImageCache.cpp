/*
 * Keeps one list of pictures made from files, from parts of other pictures and from resources.
 * Each lookup searches the list under the lock and, without a match, makes the image and appends
 * it. The returned plain pointers stay valid until DestroyImageCache, because entries are not
 * removed one by one. CreateImageCache and DestroyImageCache do not take the lock, so no lookup
 * may run beside them.
 */
#include "toolkit/images/ZoImageCache.h"

#include "platform/CriticalSection.h"

#include <memory>
#include <vector>

namespace
{
class CZoImageCache
{
  public:
    // One cached image with its key: a part has a source, a resource has fromResource set, and a
    // file has neither and is found by its path.
    struct Entry
    {
        CString path;
        // Held by pointer, so the image keeps its address when the vector grows.
        std::unique_ptr<CZoImage> image;
        // Compared by address only, so a source has to live as long as the cache; a later image at
        // the same address would be given the old parts.
        const CZoImage* source = nullptr;
        RECT part{};
        bool fromResource = false;
        HMODULE module = nullptr;
        WORD id = 0;
    };
    std::vector<Entry> entries;
    CCriticalSection lock;
};

// Per program or DLL: made by the toolkit resources' start, gone after their stop.
CZoImageCache* g_cache = nullptr;
} // namespace

void CreateImageCache()
{
    if (g_cache == nullptr)
        g_cache = new CZoImageCache();
}

void DestroyImageCache()
{
    delete g_cache;
    g_cache = nullptr;
}

bool HasImageCache()
{
    return g_cache != nullptr;
}

CZoImage* GetCachedImageFile(const CString& path)
{
    if (g_cache == nullptr || path.IsEmpty())
        return nullptr;
    CSingleLock lock(g_cache->lock);
    for (const auto& entry : g_cache->entries)
    {
        if (entry.source == nullptr && !entry.fromResource && entry.path == path)
            return entry.image.get();
    }
    auto image = std::make_unique<CZoImage>(path);
    // A failed load is not remembered; the next request tries again.
    if (image->IsEmpty())
        return nullptr;
    g_cache->entries.push_back({path, std::move(image), nullptr, RECT{}, false, nullptr, 0});
    return g_cache->entries.back().image.get();
}

CZoImage* GetCachedImagePart(CZoImage* source, const RECT& rect)
{
    if (g_cache == nullptr || source == nullptr)
        return nullptr;
    CSingleLock lock(g_cache->lock);
    for (const auto& entry : g_cache->entries)
    {
        if (entry.source == source && EqualRect(&entry.part, &rect))
            return entry.image.get();
    }
    auto image = std::make_unique<CZoImage>(source, rect);
    if (image->IsEmpty())
        return nullptr;
    g_cache->entries.push_back({CString(), std::move(image), source, rect, false, nullptr, 0});
    return g_cache->entries.back().image.get();
}

CZoImage* GetCachedImageResource(HMODULE module, WORD id, const wchar_t* type)
{
    if (g_cache == nullptr)
        return nullptr;
    CSingleLock lock(g_cache->lock);
    for (const auto& entry : g_cache->entries)
    {
        if (entry.fromResource && entry.module == module && entry.id == id)
            return entry.image.get();
    }
    auto image = std::make_unique<CZoImage>(module, id, type);
    if (image->IsEmpty())
        return nullptr;
    g_cache->entries.push_back({CString(), std::move(image), nullptr, RECT{}, true, module, id});
    return g_cache->entries.back().image.get();
}
