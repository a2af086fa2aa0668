// The shell's side of a file-system item: Authenticode trust, the user's
// libraries and the display name.
#include "foundation/files/KvFileSystemItem.h"

#include "foundation/paths/KvFileFind.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include "platform/ComPointer.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <softpub.h>
#include <wintrust.h>

namespace KvOSAL
{
namespace
{
// The shell library object, which some systems (Wine among them) lack.
constexpr CLSID kShellLibraryClass = {0xd9b3211d, 0xe57f, 0x4426, {0xaa, 0xef, 0x30, 0xa8, 0x06, 0xad, 0xd3, 0x97}};
constexpr DWORD kCacheOnlyUrlRetrieval = 0x1000;

// COM for the calling thread for one operation; uninitialised only when this call initialised it.
class ComForCall
{
  public:
    ComForCall() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComForCall()
    {
        if (m_result == S_OK)
            CoUninitialize();
    }
    // A copy would carry the same m_result and uninitialise COM a second time.
    ComForCall(const ComForCall&) = delete;
    ComForCall& operator=(const ComForCall&) = delete;

  private:
    HRESULT m_result;
};

// The shell functions are looked up by name: older systems lack SHCreateItemFromIDList.
bool CreateShellItemFromPath(const wchar_t* path, ComPointer<IShellItem>& item)
{
    using ILFreeFunction = void(WINAPI*)(LPITEMIDLIST);
    using CreateItemFunction = HRESULT(WINAPI*)(LPCITEMIDLIST, REFIID, void**);
    using CreateListFunction = LPITEMIDLIST(WINAPI*)(LPCWSTR);

    const HMODULE shell = LoadLibraryW(L"Shell32.dll");
    if (!shell)
        return false;
    const auto freeList = reinterpret_cast<ILFreeFunction>(GetProcAddress(shell, "ILFree"));
    const auto createItem = reinterpret_cast<CreateItemFunction>(GetProcAddress(shell, "SHCreateItemFromIDList"));
    const auto createList = reinterpret_cast<CreateListFunction>(GetProcAddress(shell, "ILCreateFromPathW"));
    bool made = false;
    // All three functions must be found, because a list made by ILCreateFromPathW has to be
    // released with ILFree. If one is missing the answer is false and item is not touched.
    if (freeList && createItem && createList)
    {
        if (LPITEMIDLIST list = createList(path))
        {
            // A success code with a null item does not count. The list is freed on both outcomes.
            made = SUCCEEDED(createItem(list, IID_IShellItem, item.ReceiveVoid())) && item;
            freeList(list);
        }
    }
    FreeLibrary(shell);
    return made;
}

// Adds folder to a library or removes it. Both paths become shell items, the library is loaded
// into a shell library object, the change is made there and Commit writes it back.
bool ChangeLibraryFolder(const KvPath& library, const KvPath& folder, bool add)
{
    // Declared first so that it is destroyed last: the ComPointers below have to be gone before
    // COM may be uninitialised.
    const ComForCall com;
    if (!IsFolderPath(folder))
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"KvFileSystemItem: %s is not a folder path for a library",
                           folder.GetPath());
        return false;
    }
    ComPointer<IShellItem> libraryItem;
    if (!CreateShellItemFromPath(library.GetPath(), libraryItem))
        return false;
    ComPointer<IShellLibrary> shellLibrary;
    const HRESULT created = CoCreateInstance(kShellLibraryClass, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLibrary,
                                             shellLibrary.ReceiveVoid());
    if (FAILED(created) || !shellLibrary)
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"KvFileSystemItem: no shell library object, hr=0x%08X",
                           static_cast<unsigned>(created));
        return false;
    }
    // A library that did not load makes the change below fail.
    (void)shellLibrary->LoadLibraryFromItem(libraryItem.Get(), STGM_READWRITE);
    ComPointer<IShellItem> folderItem;
    if (!CreateShellItemFromPath(folder.GetPath(), folderItem))
        return false;
    const HRESULT changed =
        add ? shellLibrary->AddFolder(folderItem.Get()) : shellLibrary->RemoveFolder(folderItem.Get());
    // AddFolder and RemoveFolder change only the loaded object. Commit saves it, and is skipped
    // when the change failed.
    return SUCCEEDED(changed) && SUCCEEDED(shellLibrary->Commit());
}
} // namespace

// Asks WinVerifyTrust for an Authenticode check of the file at m_path. Only a return of 0 gives
// true, so an unsigned or missing file gives false.
bool KvFileSystemItem::IsTrusted() const
{
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = m_path.GetPath();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = 0;
    // URL retrieval is limited to the local cache, so the check does not wait for a download.
    data.dwProvFlags = kCacheOnlyUrlRetrieval;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    // INVALID_HANDLE_VALUE as the window says that no user is there to answer, in line with
    // WTD_UI_NONE above.
    return WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data) == 0;
}

std::vector<KvFileSystemItem> KvFileSystemItem::GetLibraries()
{
    std::vector<KvFileSystemItem> libraries;
    KvPath folder(KvFolderId::AppData);
    if (folder.IsEmpty() || !folder.AppendComponent(KvString(L"Microsoft\\Windows\\Libraries")))
        return libraries;
    // HasItem is tested before the first pass, so a folder without a match gives an empty list. A
    // directory whose name fits the pattern is passed over.
    for (KvFileFind find(folder, KvString(L"*.library-ms")); find.HasItem(); (void)find.FindNext())
    {
        if (!find.GetItem().IsDirectory())
            libraries.push_back(find.GetItem());
    }
    return libraries;
}

bool KvFileSystemItem::AddFolderToLibrary(const KvPath& folder) const
{
    return ChangeLibraryFolder(m_path, folder, true);
}

bool KvFileSystemItem::RemoveFolderFromLibrary(const KvPath& folder) const
{
    return ChangeLibraryFolder(m_path, folder, false);
}

// Returns the name the shell shows for the item, which can differ from the file name. It is empty
// when no shell item can be made or the shell gives no name.
KvString KvFileSystemItem::GetDisplayName() const
{
    const ComForCall com;
    ComPointer<IShellItem> item;
    if (!CreateShellItemFromPath(m_path.GetPath(), item))
        return KvString();
    wchar_t* name = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_NORMALDISPLAY, &name)) || !name)
        return KvString();
    KvString result(name);
    // The shell allocated the name and left it to the caller, so it is freed here, once result has
    // been built from it.
    CoTaskMemFree(name);
    return result;
}
} // namespace KvOSAL
