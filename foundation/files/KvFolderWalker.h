#pragma once
// Hands every entry of a folder tree to a handler, depth first.
//
//   class Counter : public KvOSAL::KvFolderWalkHandler
//   {
//       void OnItem(const KvOSAL::KvFileFind& find, bool& keepWalking) override { ++count; }
//   };
//   KvOSAL::KvFolderWalker(&counter).Walk(L"C:\\Temp\\", L"*", true);
//
// The pattern filters the folders descended into as well as the entries
// handed over; "." and ".." are handed over too. A folder in which the
// pattern matches nothing is passed over. Linked folders are handed over but
// never descended into, so a walk stays inside the tree it was given.
#include "foundation/paths/KvFileFind.h"

namespace KvOSAL
{
class KvFolderWalkHandler
{
  public:
    virtual ~KvFolderWalkHandler() = default;
    // Clearing keepWalking ends the whole walk after this entry.
    virtual void OnItem(const KvFileFind& find, bool& keepWalking) = 0;
};

class KvFolderWalker
{
  public:
    explicit KvFolderWalker(KvFolderWalkHandler* handler) : m_handler(handler) {}

    // False without a handler or when the folder itself has no matching
    // entry; true otherwise, also when the handler ended the walk.
    bool Walk(const wchar_t* folder, const wchar_t* pattern, bool recurse);

  private:
    bool WalkFolder(const KvString& folder, const KvString& pattern, int depth);

    KvFolderWalkHandler* m_handler;
    int m_recurse = 0;
    bool m_continue = false;
};
} // namespace KvOSAL
