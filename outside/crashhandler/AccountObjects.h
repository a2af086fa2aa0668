#pragma once
// Named kernel objects (a section, a mutex) that the processes of this account
// share and nobody else may change:
//
//   const AccountObjects own;                        // read from the process token
//   UniqueHandle section(own.Section(name, bytes));  // null: refused, another's, or none
//   UniqueHandle mutex(own.Mutex(name));
//
// An object is made with an access list that names only this account, the
// system and the administrators, so a process of another user can open it for
// nothing, and one of a lower integrity cannot write it (an object without a
// label is medium). A name anyone can make first, though: an object that
// already exists is taken only when its owner is one of those and its access
// list lets nobody else in (and no label below medium says a sandboxed process
// made it); otherwise the caller gets null and must do without.
#include <windows.h>

#include <string>
#include <vector>

class AccountObjects
{
  public:
    AccountObjects();

    // A section of the paging file, mapped read and write; null when it cannot be made or opened, or is not ours.
    [[nodiscard]] HANDLE Section(const std::wstring& name, DWORD bytes) const;
    [[nodiscard]] HANDLE Mutex(const std::wstring& name) const;

    // Whether an object's owner, access list and label are what Section and Mutex make.
    [[nodiscard]] bool IsOwn(HANDLE object) const;
    // The access list every object is made with, as SDDL ("D:P(A;;GA;;;SY)...").
    [[nodiscard]] const std::wstring& Dacl() const { return m_dacl; }

  private:
    [[nodiscard]] bool IsTrusted(PSID sid) const;
    // Keeps a handle of an object that existed before only when it is ours.
    [[nodiscard]] HANDLE Checked(HANDLE object, DWORD createError) const;

    std::vector<std::vector<BYTE>> m_trusted; // the SIDs an owner or an allowed entry may name
    std::wstring m_dacl;
};
