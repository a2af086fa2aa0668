/*
 * Walk checks its arguments and sets the shared flags, then WalkFolder lists one folder and calls
 * itself for each subfolder, handing a folder over before its contents. The handler writes
 * straight into m_continue, so clearing it at any depth ends the levels above in turn.
 */
#include "foundation/files/KvFolderWalker.h"

#include "outside/crashhandler/include/CrashHandler.h"

namespace KvOSAL
{
namespace
{
// Deeper trees are not real folders but loops the platform let through.
constexpr int kMaxDepth = 128;
} // namespace

bool KvFolderWalker::Walk(const wchar_t* folder, const wchar_t* pattern, bool recurse)
{
    if (!m_handler || !folder || !*folder)
        return false;
    m_recurse = recurse ? 1 : 0;
    m_continue = true;
    return WalkFolder(KvString(folder), KvString(pattern && *pattern ? pattern : L"*"), 0);
}

bool KvFolderWalker::WalkFolder(const KvString& folder, const KvString& pattern, int depth)
{
    KvString folderText = folder;
    if (!folderText.EndsWith(L"\\"))
        folderText += L'\\';
    KvFileFind find(KvPath(folderText), pattern);
    if (!find.HasItem())
        return false;
    do
    {
        const KvFileSystemItem& item = find.GetItem();
        m_handler->OnItem(find, m_continue);
        if (!m_continue)
            return true;
        if (m_recurse && item.IsDirectory() && !item.IsDotEntry() && !item.IsReparsePoint())
        {
            // Walk starts at depth 0, so a folder found while listing depth 128 is handed over but
            // not entered.
            if (depth >= kMaxDepth)
            {
                CrashHandlerTraceW(TraceLevel::kWarning, L"KvFolderWalker: %s is nested too deep, not entered",
                                   item.GetPath().GetPath());
                // In a do-while loop this jumps to the condition, so FindNext still runs and the
                // remaining siblings are visited.
                continue;
            }
            // A matching folder that holds nothing matching is passed over.
            (void)WalkFolder(item.GetPath().GetPathString(), pattern, depth + 1);
            if (!m_continue)
                return true;
        }
    } while (find.FindNext());
    return true;
}
} // namespace KvOSAL
