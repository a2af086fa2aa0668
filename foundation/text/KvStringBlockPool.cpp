#include "foundation/text/KvStringBlockPool.h"

#include "platform/CriticalSection.h"

#include <new>

KvStringBlockPool::KvStringBlockPool(std::size_t blockSize) : m_blockSize(blockSize), m_lock(new CCriticalSection) {}

KvStringBlockPool::~KvStringBlockPool()
{
    Close();
}

void* KvStringBlockPool::Alloc()
{
    if (m_closed)
        return ::operator new(m_blockSize);

    CSingleLock lock(*m_lock);
    if (m_freeList == nullptr)
    {
        // The chunk's first word links the chunk list; the blocks follow.
        auto* chunk = static_cast<Link*>(::operator new(sizeof(Link) + kBlocksPerChunk * m_blockSize));
        chunk->next = m_chunks;
        m_chunks = chunk;
        auto* first = reinterpret_cast<char*>(chunk + 1);
        // Threaded from the top down, so the lowest-addressed block is taken first.
        for (int i = kBlocksPerChunk - 1; i >= 0; --i)
        {
            auto* block = reinterpret_cast<Link*>(first + i * m_blockSize);
            block->next = m_freeList;
            m_freeList = block;
        }
    }
    Link* block = m_freeList;
    m_freeList = block->next;
    return block;
}

void KvStringBlockPool::Free(void* block)
{
    if (block == nullptr || m_closed)
        return;
    CSingleLock lock(*m_lock);
    auto* link = static_cast<Link*>(block);
    link->next = m_freeList;
    m_freeList = link;
}

void KvStringBlockPool::Close()
{
    if (m_closed)
        return;
    {
        CSingleLock lock(*m_lock);
        while (m_chunks != nullptr)
        {
            Link* next = m_chunks->next;
            ::operator delete(m_chunks);
            m_chunks = next;
        }
        m_freeList = nullptr;
        m_closed = true;
    }
    delete m_lock;
    m_lock = nullptr;
}

int KvStringBlockPool::GetChunkCount() const
{
    if (m_closed)
        return 0;
    CSingleLock lock(*m_lock);
    int count = 0;
    for (const Link* chunk = m_chunks; chunk != nullptr; chunk = chunk->next)
        ++count;
    return count;
}

namespace
{
// The pools are never destroyed as objects: a string that lives in a static
// of another file may be freed after the pools closed, and must find a
// closed pool, not a destroyed one. Built on first use, so strings made by
// other files' static initialisers find them ready.
struct PoolSet
{
    KvStringBlockPool pools[4] = {
        KvStringBlockPool(KvStringPools::BlockSize(KvStringPools::kCapacities[0])),
        KvStringBlockPool(KvStringPools::BlockSize(KvStringPools::kCapacities[1])),
        KvStringBlockPool(KvStringPools::BlockSize(KvStringPools::kCapacities[2])),
        KvStringBlockPool(KvStringPools::BlockSize(KvStringPools::kCapacities[3])),
    };
};

// Returns the chunks to the heap at process exit.
struct PoolCloser
{
    PoolSet* set;
    ~PoolCloser()
    {
        for (auto& pool : set->pools)
            pool.Close();
    }
};

PoolSet& Pools()
{
    static PoolSet* const set = new PoolSet;
    static PoolCloser closer{set};
    return *set;
}
} // namespace

KvStringBlockPool* KvStringPools::ForCapacity(int capacity)
{
    for (int i = 0; i < 4; ++i)
    {
        if (kCapacities[i] == capacity)
            return &Pools().pools[i];
    }
    return nullptr;
}
