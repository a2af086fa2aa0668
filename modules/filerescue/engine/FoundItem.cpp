/*
 * Sorts found files into audio, video, photo and other by extension, and keeps the tree they hang
 * in, with its links from child to parent. AddChild moves an item into its parent's map and
 * returns the stored object's address, which is what the flat found list of FoundTree holds too.
 * The path getters store nothing: they climb the parent links from an item until they meet the
 * volume or the root, whose kind is Unset. A path is therefore complete once the item and its
 * ancestors hang in the tree, and clearing the tree ends the life of the listed pointers.
 */
#include "modules/filerescue/engine/FoundItem.h"

#include <windows.h>

#include <algorithm>

namespace filerescue
{
namespace
{
// Searched as "#EXT#" inside each list, so one extension never matches part of another.
constexpr wchar_t kAudio[] = L"#MP3#MPA#WMA#WAV#AIF#AIFF#AIFC#M4A#M4P#RA#";
constexpr wchar_t kVideo[] = L"#MPG#MPEG#MOV#3GP#ASF#WMV#AVI#DIVX#DVR-MS#FLV#F4V#F4P#F4A#F4B#MKV#K3D#MKA#MKS#MP4#QT#"
                             L"M2P#TS#M4B#M4R#OGV#RM#";
constexpr wchar_t kPhoto[] = L"#JPG#JPEG#TIFF#TIF#BMP#PNG#GIF#3FR#ARI#ARW#BAY#CRW#CR2#CAP#DCS#DCR#DNG#DRF#EIP#ERF#FFF#"
                             L"IIQ#K25#KDC#MDC#MEF#MOS#MRW#NEF#NRW#OBM#ORF#PEF#PTX#PXN#R3D#RAF#RAW#RWL#RW2#RWZ#SR2#SRF#"
                             L"SRW#X3F#";
} // namespace

std::wstring UpperText(std::wstring text)
{
    // The letters are replaced in place and the length stays the same, so the string needs no
    // resizing.
    if (!text.empty())
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

FileCategory CategoryOfExtension(const std::wstring& extension)
{
    // A "#" inside the extension could match across two list entries: "MP3#MPA" would become
    // "#MP3#MPA#", which kAudio contains.
    if (extension.empty() || extension.find(L'#') != std::wstring::npos)
        return FileCategory::Other;
    const std::wstring key = L"#" + UpperText(extension) + L"#";
    if (std::wstring_view(kAudio).find(key) != std::wstring_view::npos)
        return FileCategory::Audio;
    if (std::wstring_view(kVideo).find(key) != std::wstring_view::npos)
        return FileCategory::Video;
    if (std::wstring_view(kPhoto).find(key) != std::wstring_view::npos)
        return FileCategory::Photo;
    return FileCategory::Other;
}

FoundItem::FoundItem(FoundItemKind itemKind, const std::wstring& name) : kind(itemKind)
{
    SetName(name);
}

// The parent link is not carried over: the new item has no parent until AddChild sets one.
FoundItem::FoundItem(FoundItem&& other) noexcept
    : kind(other.kind), size(other.size), state(other.state), time(other.time), sourcePath(std::move(other.sourcePath)),
      category(other.category), volumeIndex(other.volumeIndex), restored(other.restored),
      m_name(std::move(other.m_name)), m_displayPath(std::move(other.m_displayPath)),
      m_children(std::move(other.m_children))
{
    // The children moved with their map; they hang under this item now.
    for (auto& [name, child] : m_children)
        child->m_parent = this;
}

void FoundItem::SetName(const std::wstring& name)
{
    m_name = name;
    UpdateCategory();
}

void FoundItem::UpdateCategory()
{
    if (kind != FoundItemKind::File)
    {
        category = FileCategory::None;
        return;
    }
    // A trailing dot still counts as a dot: "notes." yields an empty extension and so becomes
    // Other.
    const size_t dot = m_name.rfind(L'.');
    if (dot != std::wstring::npos)
        category = CategoryOfExtension(m_name.substr(dot + 1));
}

FoundItem* FoundItem::AddChild(FoundItem&& item)
{
    auto found = m_children.find(item.m_name);
    if (found == m_children.end())
    {
        // The key is copied before the move, since emplace would otherwise read it from a name
        // that the move has already emptied.
        const std::wstring key = item.m_name;
        found = m_children.emplace(key, std::make_unique<FoundItem>(std::move(item))).first;
    }
    found->second->m_parent = this;
    return found->second.get();
}

FoundItem* FoundItem::FindChild(const std::wstring& name) const
{
    const auto found = m_children.find(name);
    return found == m_children.end() ? nullptr : found->second.get();
}

std::wstring FoundItem::GetFolderPath() const
{
    std::wstring path;
    // Each step puts one ancestor in front: below C:, Users and Ann the text grows from "Ann\" to
    // "Users\Ann\" to "C:\Users\Ann\".
    for (const FoundItem* up = m_parent; up && up->kind != FoundItemKind::Unset; up = up->m_parent)
        path.insert(0, up->m_name + L"\\");
    return path;
}

std::wstring FoundItem::GetSourcePath() const
{
    return kind == FoundItemKind::Unset ? std::wstring() : sourcePath;
}

std::wstring FoundItem::GetFullPath() const
{
    if (kind == FoundItemKind::Unset)
        return {};
    if (kind == FoundItemKind::Volume)
        return UpperText(m_name);
    std::wstring path = kind == FoundItemKind::Folder ? m_name + L"\\" : m_name;
    return UpperText(GetFolderPath() + path);
}

std::wstring FoundItem::GetVolumeRoot() const
{
    for (const FoundItem* item = this; item && item->kind != FoundItemKind::Unset; item = item->m_parent)
        if (item->kind == FoundItemKind::Volume)
            return item->GetSortKey();
    return {};
}

std::vector<std::wstring> FoundItem::GetPathComponents() const
{
    std::vector<std::wstring> names;
    for (const FoundItem* item = this;
         item && item->kind != FoundItemKind::Volume && item->kind != FoundItemKind::Unset; item = item->m_parent)
        names.push_back(item->m_name);
    std::reverse(names.begin(), names.end());
    return names;
}

// Equal keys give false, as stable_sort needs of a strict order; a failed comparison returns 0 and
// so also counts as not less.
bool CompareItemNames(const FoundItem* a, const FoundItem* b)
{
    const std::wstring& left = a->GetSortKey();
    const std::wstring& right = b->GetSortKey();
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_LESS_THAN;
}

FoundTree::FoundTree()
{
    // The root starts at zero bytes, unlike other items, whose -1 stands until a size is set.
    root.size = 0;
}

uint32_t FoundTree::GetVolumeIndex(const std::wstring& name)
{
    for (size_t i = 0; i < volumeNames.size(); ++i)
        if (CompareStringOrdinal(volumeNames[i].c_str(), static_cast<int>(volumeNames[i].size()), name.c_str(),
                                 static_cast<int>(name.size()), TRUE) == CSTR_EQUAL)
            return static_cast<uint32_t>(i);
    // Appending leaves the earlier positions alone, so indexes already stored in items still name
    // the same volume.
    volumeNames.push_back(name);
    return static_cast<uint32_t>(volumeNames.size() - 1);
}

void FoundTree::Clear()
{
    // The volume names stay, so an index handed out before keeps its meaning afterwards.
    found.clear();
    root.ClearChildren();
}

void FoundTree::SortFound()
{
    std::stable_sort(found.begin(), found.end(), CompareItemNames);
}
} // namespace filerescue
