/*
 * Gathers the paths and makers that the machine still depends on into one MachineUse, which
 * ReadMachineUse hands to each source reader in turn. The index from Holder ties a path or maker
 * to its text, so holders may only grow while the readers run: removing or reordering one would
 * make stored indexes name the wrong holder.
 */
#include "modules/appremover/engine/MachineUse.h"

#include "modules/appremover/engine/PathsInText.h"
#include "modules/common/software/ScanText.h"

namespace appremover
{
uint32_t MachineUse::Holder(std::wstring text)
{
    holders.push_back(std::move(text));
    return static_cast<uint32_t>(holders.size() - 1);
}

void MachineUse::Add(std::wstring path, uint32_t holder, UseKind kind)
{
    // Empty paths stop here, so callers need not check.
    if (!path.empty())
        paths.push_back({std::move(path), holder, kind});
}

void MachineUse::AddPathsIn(const std::wstring& text, uint32_t holder, UseKind kind)
{
    for (std::wstring& path : PathsInText(text))
        Add(std::move(path), holder, kind);
}

void MachineUse::AddMaker(std::wstring maker, uint32_t holder)
{
    // Trimming comes before the test, so a maker of blanks alone is dropped too.
    maker = software::TrimBlanks(maker);
    if (!maker.empty())
        makers.push_back({std::move(maker), holder});
}

MachineUse ReadMachineUse(const software::UninstallKeyMap& uninstallKeys, const MachineKeys& keys)
{
    MachineUse use;
    // Programs first: a folder that holds both a program's and a counted
    // file is told as the program's.
    ReadUninstallKeys(use, uninstallKeys, keys.users);
    ReadServices(use, keys.services);
    ReadRunners(use, keys.software, keys.users);
    ReadScheduledTasks(use, keys.tasksFolder);
    ReadInstallerComponents(use, keys.installerUserData, keys.installerFolders);
    ReadSharedDlls(use, keys.sharedDlls);
    AddWindowsFolders(use);
    return use;
}
} // namespace appremover
