#pragma once
// String lists and maps of the INI store. Entries live back to back in one
// wide buffer in the order they were added, so walking the buffer gives the
// file order; keys are found through an item array sorted by a 32-bit hash.
//
//   CKvStringMap map(true);                  // ignore letter case
//   map.AddWithValue(L"Key", -1, L"v", -1);  // callers look up first: Add never tests
//   const wchar_t* v = map.GetValue(L"key");
//   map.SetValue(L"KEY", L"w", -1);
//   map.Remove(L"key", -1);
//
// A position names an entry through the position mode: 0 insertion order,
// 1 key order, 2 the hash-sorted item array itself (the only mode without
// order indexes).
//
// Without order indexes an added item is appended and the item array is
// sorted again only when it is next read, so a list built by a run of adds
// costs one sort, not one move of the array per add.
//
// windows.h comes first so that GetObject is the same name (its macro) for every includer.
#include <windows.h>

#include <cstdint>
#include <vector>

namespace webscrub
{
// h := (h * 0x811C9DC5) ^ c over the UTF-16 units, in 32-bit arithmetic.
[[nodiscard]] uint32_t KvStringHash(const wchar_t* text, int length);

class CKvStringList
{
  public:
    struct Item
    {
        uint32_t hash = 0;
        int keyLength = 0;
        int valueLength = 0;
        uint8_t sameHashAsNext = 0;
        uint8_t sameHashAsPrevious = 0;
        int offset = 0; // characters from the start of the buffer
    };

    static constexpr int kItemCapacityHint = 10;
    static constexpr int kModeInsertionOrder = 0;
    static constexpr int kModeKeyOrder = 1;
    static constexpr int kModeItems = 2;

    explicit CKvStringList(bool ignoreCase);
    virtual ~CKvStringList();
    CKvStringList(const CKvStringList&) = delete;
    CKvStringList& operator=(const CKvStringList&) = delete;

    virtual void Clear();
    virtual bool RemoveAt(int position);
    virtual bool Add(const wchar_t* key, int length);
    // Inserts in front of the entry of otherKey in the buffer; at the end when it is missing.
    virtual bool InsertBefore(const wchar_t* key, int length, const wchar_t* otherKey, int otherLength);
    virtual bool Remove(const wchar_t* key, int length);
    // Takes the double-zero list given to SetAttachBuffer as the whole content.
    virtual bool AttachBuffer();
    void ClearAll() { Clear(); }

    // The position of the key, -1 when it is missing, the key is null or empty, or the length is 0.
    [[nodiscard]] int Find(const wchar_t* key, int length = -1) const;
    [[nodiscard]] const wchar_t* GetKeyAt(int position) const;
    [[nodiscard]] int GetCount() const { return m_count; }
    [[nodiscard]] bool IsEmpty() const { return m_count == 0; }
    [[nodiscard]] bool IgnoresCase() const { return m_ignoreCase; }

    // True drops both order indexes (position mode 2); false rebuilds them.
    void SetOrderIndexes(bool noIndexes);
    void SetPositionMode(int mode);
    [[nodiscard]] int GetPositionMode() const { return m_positionMode; }

    // The entry buffer and its used length (entries and the final zero; 0 when empty).
    [[nodiscard]] const wchar_t* GetBuffer() const { return m_buffer.empty() ? nullptr : m_buffer.data(); }
    [[nodiscard]] int GetUsed() const { return m_used; }
    [[nodiscard]] int GetBufferCapacity() const { return static_cast<int>(m_buffer.size()); }
    [[nodiscard]] const std::vector<Item>& GetItems() const
    {
        Settle();
        return m_items;
    }
    // The item behind a position, -1 out of range.
    [[nodiscard]] int ItemOfPosition(int position) const;

    // Positions of all entries in buffer order, that is, in the order they stand in the file.
    [[nodiscard]] std::vector<int> PositionsInBufferOrder() const;

    // A double-zero list (key, zero[, value, zero] ...) for AttachBuffer; length counts both final zeros.
    void SetAttachBuffer(const wchar_t* list, int length);

  protected:
    // Characters of one entry.
    [[nodiscard]] virtual int EntrySize(int keyLength, int valueLength) const { return keyLength + 1; }
    // Whether a list entry carries a value after its key (maps do).
    [[nodiscard]] virtual bool HasValues() const { return false; }
    // Writes the value part of an entry; maps terminate it, object maps do not.
    virtual void WriteValue(wchar_t* target, const wchar_t* value, int valueLength) const;

    // Appends (or, with before >= 0, inserts at that buffer offset) one entry.
    bool AddEntry(const wchar_t* key, int length, const wchar_t* value, int valueLength, int beforeOffset = -1);
    bool ReplaceValueOfItem(int item, const wchar_t* value, int valueLength);
    [[nodiscard]] int FindItem(const wchar_t* key, int length) const;
    [[nodiscard]] int PositionOfItem(int item) const;
    [[nodiscard]] const wchar_t* ValueOfItem(int item) const;
    wchar_t* MutableValueOfItem(int item);
    bool RemoveItem(int item);

  private:
    struct PreparedKey
    {
        std::vector<wchar_t> text; // the key, zero, and the lower-cased copy when case is ignored
        int length = 0;
        uint32_t hash = 0;
    };
    [[nodiscard]] bool Prepare(const wchar_t* key, int length, PreparedKey& prepared) const;
    [[nodiscard]] int FindPrepared(const PreparedKey& prepared) const;
    [[nodiscard]] int CompareKeys(const wchar_t* a, int aLength, const wchar_t* b, int bLength) const;
    void EnsureBuffer(int needed);
    void UpdateMarksAround(int item);
    void RebuildIndexes();
    // Brings appended items into hash order.
    void Settle() const;

    bool m_ignoreCase;
    bool m_noOrderIndexes = false;
    int m_positionMode;
    std::vector<wchar_t> m_buffer;
    int m_used = 0;
    int m_count = 0;
    mutable std::vector<Item> m_items;
    mutable size_t m_sortedItems = 0; // items before this one are in hash order
    std::vector<int> m_sortedIndex;   // item numbers in key order
    std::vector<int> m_orderIndex;    // item numbers in buffer order
    std::vector<wchar_t> m_attachBuffer;
};

class CKvStringMap : public CKvStringList
{
  public:
    explicit CKvStringMap(bool ignoreCase) : CKvStringList(ignoreCase) {}

    bool Add(const wchar_t* key, int length) override { return AddWithValue(key, length, L"", 0); }
    bool InsertBefore(const wchar_t* key, int length, const wchar_t* otherKey, int otherLength) override;
    bool AddWithValue(const wchar_t* key, int length, const wchar_t* value, int valueLength);
    [[nodiscard]] const wchar_t* GetValue(const wchar_t* key, int length = -1) const;
    [[nodiscard]] const wchar_t* GetValueAt(int position) const;
    [[nodiscard]] int GetValueLengthAt(int position) const;
    bool SetValue(const wchar_t* key, const wchar_t* value, int valueLength);
    bool SetValueAt(int position, const wchar_t* value, int valueLength);

  protected:
    [[nodiscard]] int EntrySize(int keyLength, int valueLength) const override { return keyLength + valueLength + 2; }
    [[nodiscard]] bool HasValues() const override { return true; }
};

// The object maps' half: pointers are stored in sizeof(void*) bytes after the key.
class CKvStringPtrMap : public CKvStringList
{
  public:
    static constexpr int kPointerWidth = static_cast<int>(sizeof(void*) / sizeof(wchar_t));

    bool Add(const wchar_t*, int) override { return false; }
    bool InsertBefore(const wchar_t*, int, const wchar_t*, int) override { return false; }
    bool AttachBuffer() override { return false; }

  protected:
    explicit CKvStringPtrMap(bool ignoreCase) : CKvStringList(ignoreCase) {}
    [[nodiscard]] int EntrySize(int keyLength, int) const override { return kPointerWidth + keyLength + 1; }
    [[nodiscard]] bool HasValues() const override { return true; }
    void WriteValue(wchar_t* target, const wchar_t* value, int valueLength) const override;

    bool AddPointer(const wchar_t* key, int length, void* pointer);
    [[nodiscard]] void* PointerOfItem(int item) const;
    void SetPointerOfItem(int item, void* pointer);
};

template <class T> class CKvStringObjMap : public CKvStringPtrMap
{
  public:
    CKvStringObjMap(bool ignoreCase, bool ownsObjects) : CKvStringPtrMap(ignoreCase), m_owns(ownsObjects) {}
    ~CKvStringObjMap() override { DeleteObjects(); }

    void Clear() override
    {
        DeleteObjects();
        CKvStringPtrMap::Clear();
    }
    bool RemoveAt(int position) override
    {
        const int item = ItemOfPosition(position);
        return item >= 0 && RemoveOwned(item);
    }
    bool Remove(const wchar_t* key, int length) override
    {
        const int item = FindItem(key, length);
        return item >= 0 && RemoveOwned(item);
    }

    // A null object is refused.
    bool AddObject(const wchar_t* key, int length, T* object) { return object && AddPointer(key, length, object); }
    [[nodiscard]] T* GetObject(const wchar_t* key, int length = -1) const
    {
        const int item = FindItem(key, length);
        return item < 0 ? nullptr : static_cast<T*>(PointerOfItem(item));
    }
    [[nodiscard]] T* GetObjectAt(int position) const
    {
        const int item = ItemOfPosition(position);
        return item < 0 ? nullptr : static_cast<T*>(PointerOfItem(item));
    }
    // Stores a new object at a position; an owned object it replaces is deleted.
    bool SetObjectAt(int position, T* object)
    {
        const int item = ItemOfPosition(position);
        if (item < 0)
            return false;
        T* old = static_cast<T*>(PointerOfItem(item));
        if (m_owns && old != object && !IsDefault(old))
            delete old;
        SetPointerOfItem(item, object);
        return true;
    }
    // The key's position, added with the default object (all bits set) when missing; -1 on failure.
    int GetOrAdd(const wchar_t* key, int length)
    {
        if (Find(key, length) < 0 && !AddPointer(key, length, DefaultObject()))
            return -1;
        return Find(key, length);
    }
    [[nodiscard]] static T* DefaultObject() { return reinterpret_cast<T*>(~static_cast<uintptr_t>(0)); }

  private:
    [[nodiscard]] static bool IsDefault(T* object) { return object == nullptr || object == DefaultObject(); }
    bool RemoveOwned(int item)
    {
        T* object = static_cast<T*>(PointerOfItem(item));
        if (!RemoveItem(item))
            return false;
        if (m_owns && !IsDefault(object))
            delete object;
        return true;
    }
    void DeleteObjects()
    {
        if (!m_owns)
            return;
        for (int item = 0; item < GetCount(); ++item)
        {
            T* object = static_cast<T*>(PointerOfItem(item));
            if (!IsDefault(object))
                delete object;
            SetPointerOfItem(item, nullptr);
        }
    }

    bool m_owns;
};
} // namespace webscrub
