#pragma once
// A zeroed working buffer that lives on the stack while it is small and on the
// heap beyond that, for names and data whose longest size the registry reports.
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace regtools
{

template <typename T, size_t InlineCount> class ScratchBuffer
{
  public:
    // false when the heap cannot give count elements; the old contents are gone.
    [[nodiscard]] bool Reserve(size_t count)
    {
        m_heap.reset();
        m_data = m_inline;
        m_count = InlineCount;
        if (count > InlineCount)
        {
            m_heap.reset(new (std::nothrow) T[count]);
            m_data = m_heap.get();
            m_count = m_data ? count : 0;
        }
        if (m_data)
        {
            memset(m_data, 0, m_count * sizeof(T));
        }
        return m_data != nullptr;
    }
    [[nodiscard]] T* Data() { return m_data; }
    [[nodiscard]] size_t Count() const { return m_count; }

  private:
    T m_inline[InlineCount] = {};
    std::unique_ptr<T[]> m_heap;
    T* m_data = m_inline;
    size_t m_count = InlineCount;
};

} // namespace regtools
