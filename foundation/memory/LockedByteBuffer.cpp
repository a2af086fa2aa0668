/*
 * Keeps a heap block with a capacity and a used length, changed under one critical section.
 * Methods may nest their locks: Assign holds the section while it calls Append, which enters it
 * again, and a Windows critical section lets its owning thread do so. Append is what grows the
 * block, and growth moves it, so an address taken from DataAt before is no longer valid.
 */
#include "foundation/memory/LockedByteBuffer.h"

#include <cstdlib>
#include <cstring>

LockedByteBuffer::LockedByteBuffer()
{
    InitializeCriticalSection(&m_lock);
}

LockedByteBuffer::LockedByteBuffer(DWORD capacity) : LockedByteBuffer()
{
    (void)Allocate(capacity);
}

LockedByteBuffer::~LockedByteBuffer()
{
    // Free enters the critical section, so it has to run before the section is deleted.
    Free();
    DeleteCriticalSection(&m_lock);
}

bool LockedByteBuffer::Allocate(DWORD size)
{
    ScopedCriticalSection lock(&m_lock);
    if (size == 0 || m_data)
        return false;
    m_data = static_cast<BYTE*>(calloc(size, 1));
    if (!m_data)
        return false;
    m_capacity = size;
    m_length = 0;
    return true;
}

DWORD LockedByteBuffer::Append(const void* source, DWORD count)
{
    ScopedCriticalSection lock(&m_lock);
    if (!source || count == 0)
        return 0;
    DWORD fits = count;
    // The sum is taken in 64 bits: a length near 4 GiB must not wrap into a small block.
    const unsigned long long needed = static_cast<unsigned long long>(m_length) + count;
    // The new block has exactly the needed size. With capacity 10 and length 8, appending 5 bytes
    // asks for 13; if that cannot be had, the old block stays and 10 - 8 = 2 bytes are copied.
    if (needed > m_capacity)
    {
        BYTE* grown = needed <= MAXDWORD ? static_cast<BYTE*>(calloc(static_cast<size_t>(needed), 1)) : nullptr;
        if (grown)
        {
            if (m_data)
                memcpy(grown, m_data, m_length);
            free(m_data);
            m_data = grown;
            m_capacity = static_cast<DWORD>(needed);
        }
        else
        {
            fits = m_capacity - m_length;
        }
    }
    if (fits > 0)
    {
        memcpy(m_data + m_length, source, fits);
        m_length += fits;
    }
    return fits;
}

DWORD LockedByteBuffer::Assign(const void* source, DWORD count)
{
    ScopedCriticalSection lock(&m_lock);
    ResetLocked();
    return Append(source, count);
}

void LockedByteBuffer::Erase(DWORD count, DWORD offset)
{
    ScopedCriticalSection lock(&m_lock);
    if (static_cast<unsigned long long>(offset) + count > m_length)
        return;
    // Length 10, count 3, offset 2: the 5 bytes from position 5 move down to 2. The ranges may
    // overlap, which memmove permits and memcpy does not.
    memmove(m_data + offset, m_data + offset + count, m_length - offset - count);
    m_length -= count;
}

void LockedByteBuffer::Reset()
{
    ScopedCriticalSection lock(&m_lock);
    ResetLocked();
}

void LockedByteBuffer::ResetLocked()
{
    if (m_length > 0)
    {
        memset(m_data, 0, m_capacity);
        m_length = 0;
    }
}

void LockedByteBuffer::Free()
{
    ScopedCriticalSection lock(&m_lock);
    free(m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_length = 0;
}

void LockedByteBuffer::SetLength(DWORD length)
{
    ScopedCriticalSection lock(&m_lock);
    if (length <= m_capacity)
        m_length = length;
}

BYTE* LockedByteBuffer::DataAt(DWORD offset)
{
    ScopedCriticalSection lock(&m_lock);
    return m_data ? m_data + offset : nullptr;
}
