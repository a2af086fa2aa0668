#pragma once
// LockedByteBuffer: a growable heap block of bytes with its own lock, so a
// listener thread can fill it while another reads it.
//
//   LockedByteBuffer buffer;
//   buffer.Assign(bytes, count);          // also SetData
//   const BYTE* at = buffer.DataAt(0);    // also GetData; valid until the next growth or Free
//   DWORD used = buffer.GetLength();
//
// Every operation but the two getters holds the lock for its whole run. The
// block is zero-filled beyond the length after Reset and after growth.
#include <windows.h>

// Enters a critical section on construction when asked, leaves it at the end
// only when it holds it.
class ScopedCriticalSection
{
  public:
    explicit ScopedCriticalSection(CRITICAL_SECTION* section, bool enter = true) : m_section(section)
    {
        if (enter)
            Lock();
    }
    ~ScopedCriticalSection() { Unlock(); }
    ScopedCriticalSection(const ScopedCriticalSection&) = delete;
    ScopedCriticalSection& operator=(const ScopedCriticalSection&) = delete;

    void Lock()
    {
        if (m_section && !m_held)
        {
            EnterCriticalSection(m_section);
            m_held = true;
        }
    }
    void Unlock()
    {
        if (m_held)
        {
            m_held = false;
            LeaveCriticalSection(m_section);
        }
    }

  private:
    CRITICAL_SECTION* m_section;
    bool m_held = false;
};

class LockedByteBuffer
{
  public:
    LockedByteBuffer();
    // A zero-filled block of capacity bytes when above 0 and it can be had.
    explicit LockedByteBuffer(DWORD capacity);
    ~LockedByteBuffer();
    LockedByteBuffer(const LockedByteBuffer&) = delete;
    LockedByteBuffer& operator=(const LockedByteBuffer&) = delete;

    // Only when size is above 0 and no block exists; false otherwise.
    [[nodiscard]] bool Allocate(DWORD size);
    // Grows as needed and copies behind the used part; the bytes appended
    // (fewer than count only when growing failed).
    DWORD Append(const void* source, DWORD count);
    // Reset, then Append.
    DWORD Assign(const void* source, DWORD count);
    DWORD SetData(const void* source, DWORD count) { return Assign(source, count); }
    // Removes count bytes at offset when the range lies inside the length.
    void Erase(DWORD count, DWORD offset);
    // Zero-fills the block and empties it; block and capacity stay.
    void Reset();
    void Free();
    // Only when it does not exceed the capacity.
    void SetLength(DWORD length);
    // The address of the byte at offset (null without a block).
    BYTE* DataAt(DWORD offset);
    BYTE* GetData(DWORD offset = 0) { return DataAt(offset); }

    DWORD GetLength() const { return m_length; }
    DWORD GetCapacity() const { return m_capacity; }

  private:
    void ResetLocked();

    BYTE* m_data = nullptr;
    DWORD m_capacity = 0;
    DWORD m_length = 0;
    CRITICAL_SECTION m_lock;
};
