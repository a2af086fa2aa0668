#pragma once
// The heap work of one call: how many blocks the calling thread takes from
// operator new while it runs, and how many bytes they hold. Unlike its time,
// this count is the same on an idle machine and a busy one, so a test can
// hold a reader's growth to it: work that copies or rebuilds what it read so
// far grows with the square of its input in blocks or bytes.
//
// A program that links altivo_heap_work counts through its own operator new;
// allocations of the system's DLLs (file reads, the INI reader of Windows)
// are not seen.
#include <cstdint>
#include <functional>
#include <string>

namespace TestSupport
{
struct HeapWork
{
    uint64_t blocks = 0;
    uint64_t bytes = 0;
};

HeapWork CountHeapWork(const std::function<void()>& work);

// A block the counted thread takes by other means than operator new (a
// layer's own allocator), counted alike.
void CountHeapBlock(size_t bytes);

// Empty when the larger input's heap work is at most limit times the smaller's
// in blocks and in bytes; else what grew and by how much.
std::string HeapGrowthProblem(const HeapWork& smaller, const HeapWork& larger, double limit);
} // namespace TestSupport
