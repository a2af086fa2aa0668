/*
 * Walks the sub-folders of a base folder and their DLLs in two nested searches, gives each DLL a
 * loader of its own and runs the hook on the object it yields, passing over files that yield none.
 */
#include "framework/loading/ModuleIterator.h"

#include "foundation/paths/KvFileFind.h"

#include "framework/loading/ModuleLoader.h"

CModuleIterator::CModuleIterator(const KvOSAL::KvPath& baseFolder) : m_baseFolder(baseFolder)
{
    m_baseFolder.SetFileName(KvString());
}

bool CModuleIterator::RunHooks(int mode, const KvString& name)
{
    KvString filePattern;
    // The name Abc searches folder Abc for Abc.dll; an empty name searches every folder (*) for
    // *.dll.
    if (name.IsEmpty())
        filePattern = L"*.dll";
    else
        filePattern.Format(L"%s.dll", name.GetString());

    bool created = false;
    // The name is the folder pattern as well; without one every folder is walked.
    const KvString folderPattern = name.IsEmpty() ? KvString(L"*") : name;
    for (KvOSAL::KvFileFind folders(m_baseFolder, folderPattern); folders.HasItem(); (void)folders.FindNext())
    {
        const KvOSAL::KvFileSystemItem& folder = folders.GetItem();
        // The entries . and .. would lead back to the base folder and its parent.
        if (!folder.IsDirectory() || folder.IsDotEntry())
            continue;
        for (KvOSAL::KvFileFind files(folder.GetPath(), filePattern); files.HasItem(); (void)files.FindNext())
        {
            const KvOSAL::KvFileSystemItem& file = files.GetItem();
            if (file.IsDirectory() || file.IsDotEntry())
                continue;
            // Must stay inside the loop: a loader keeps its first DLL and would answer that module
            // for every later file.
            ModuleLoader loader;
            IModule* module = loader.LoadModule(file.GetPath().GetPathString());
            if (module == nullptr)
                continue;
            created = true;
            if (mode == kUnregisterHook)
                (void)module->OnUnregister();
            else if (mode == kRegisterHook)
                (void)module->OnRegister();
            // The loader's end destroys the object and frees the DLL before the next file.
        }
    }
    return created;
}
