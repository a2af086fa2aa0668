/*
 * Counts the heap blocks and bytes one thread asks for while a piece of work runs, so that two
 * input sizes can be compared. The replaced operator new reports to CountHeapBlock, which adds up
 * only while CountHeapWork has named the calling thread.
 */
#include "tests/support/HeapWork.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace
{
// The one thread counted, 0 for none: the program's other threads (a
// watchdog, a server) allocate at their own pace.
std::atomic<DWORD> g_countedThread{0};
// Plain integers suffice because only the counted thread touches them.
uint64_t g_blocks = 0;
uint64_t g_bytes = 0;
} // namespace

void* operator new(std::size_t size)
{
    TestSupport::CountHeapBlock(size);
    // malloc may return null for zero bytes, but operator new must not, so one byte is requested;
    // the count still records 0.
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace TestSupport
{
void CountHeapBlock(size_t bytes)
{
    // Relaxed order is enough: a thread looks for its own id, which it stored itself.
    if (g_countedThread.load(std::memory_order_relaxed) == GetCurrentThreadId())
    {
        ++g_blocks;
        g_bytes += bytes;
    }
}

HeapWork CountHeapWork(const std::function<void()>& work)
{
    g_blocks = 0;
    g_bytes = 0;
    g_countedThread = GetCurrentThreadId();
    work();
    g_countedThread = 0;
    return HeapWork{g_blocks, g_bytes};
}

std::string HeapGrowthProblem(const HeapWork& smaller, const HeapWork& larger, double limit)
{
    const auto ratio = [](uint64_t large, uint64_t small) {
        // A zero base counts as 1: 5 blocks against 0 give 5.0 rather than a division by zero.
        return static_cast<double>(large) / static_cast<double>(small == 0 ? 1 : small);
    };
    const double blocks = ratio(larger.blocks, smaller.blocks);
    const double bytes = ratio(larger.bytes, smaller.bytes);
    if (blocks <= limit && bytes <= limit)
        return {};
    char problem[256] = {};
    std::snprintf(problem, sizeof problem,
                  "the heap work grows faster than the input: %llu blocks of %llu bytes against %llu of %llu, "
                  "%.1f and %.1f times (at most %.0f)",
                  static_cast<unsigned long long>(larger.blocks), static_cast<unsigned long long>(larger.bytes),
                  static_cast<unsigned long long>(smaller.blocks), static_cast<unsigned long long>(smaller.bytes),
                  blocks, bytes, limit);
    return problem;
}
} // namespace TestSupport
