#pragma once
// Fixed-size block pools for the short string buffers, so that the many short
// strings of a program do not reach the general heap. A pool only grows: its
// chunks of 64 blocks go back to the heap when the process ends.
#include <cstddef>

class CCriticalSection;

class KvStringBlockPool
{
  public:
    static constexpr int kBlocksPerChunk = 64;

    explicit KvStringBlockPool(std::size_t blockSize);
    ~KvStringBlockPool();
    KvStringBlockPool(const KvStringBlockPool&) = delete;
    KvStringBlockPool& operator=(const KvStringBlockPool&) = delete;

    // Throws std::bad_alloc when a new chunk cannot be had.
    [[nodiscard]] void* Alloc();
    void Free(void* block);
    // Frees every chunk and the lock. A closed pool ignores Free and serves
    // Alloc from the heap, for strings that outlive it at process exit.
    void Close();

    std::size_t GetBlockSize() const { return m_blockSize; }
    int GetChunkCount() const;

  private:
    struct Link
    {
        Link* next;
    };

    std::size_t m_blockSize;
    Link* m_chunks = nullptr;
    Link* m_freeList = nullptr;
    CCriticalSection* m_lock;
    bool m_closed = false;
};

// The four pools behind KvString, one per small capacity.
namespace KvStringPools
{
constexpr int kCapacities[] = {64, 128, 256, 512};
constexpr int kLargestCapacity = 512;
constexpr int kHeaderBytes = 12;

// 12 header bytes plus the characters and terminator, padded to 4 bytes.
constexpr std::size_t BlockSize(int capacity)
{
    return (kHeaderBytes + (static_cast<std::size_t>(capacity) + 1) * sizeof(wchar_t) + 3) & ~std::size_t{3};
}
static_assert(BlockSize(64) == 144 && BlockSize(128) == 272 && BlockSize(256) == 528 && BlockSize(512) == 1040);

// The pool that serves exactly this capacity, or null.
KvStringBlockPool* ForCapacity(int capacity);
} // namespace KvStringPools
