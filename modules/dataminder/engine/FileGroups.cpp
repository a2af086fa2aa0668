/*
 * Sorts files into groups by looking up the lower-cased extension in '#'-delimited lists, and
 * picks the group that leads a folder's counts. Nothing is read from disk and no state is kept, so
 * each answer depends on the argument alone.
 */
#include "modules/dataminder/engine/FileGroups.h"

#include <cwctype>
#include <string_view>

namespace dataminder
{
namespace
{
// Whole extensions enclosed in '#', so a look-up of "#ts#" can never match part of "#tsx#".
constexpr wchar_t kPhotoExtensions[] =
    L"#jpg#jpeg#tiff#tif#bmp#png#gif#3fr#ari#arw#bay#crw#cr2#cap#dcs#dcr#dng#drf#eip#erf#fff#iiq#k25#kdc#mdc#mef#mos#"
    L"mrw#nef#nrw#obm#orf#pef#ptx#pxn#r3d#raf#raw#rwl#rw2#rwz#sr2#srf#srw#x3f#";
constexpr wchar_t kVideoExtensions[] =
    L"#mpg#mpeg#mov#3gp#asf#wmv#avi#divx#dvr-ms#flv#f4v#f4p#f4a#f4b#mkv#k3d#mka#mks#mp4#qt#m2p#ts#m4r#ogv#rm#m4v#";
constexpr wchar_t kAudioExtensions[] = L"#mp3#mpa#wma#wav#aif#aiff#aifc#m4a#m4p#ra#m4b#";

// The extension as the path splits it: after the last dot of the last component.
std::wstring LowerExtension(const std::wstring& name)
{
    const size_t slash = name.find_last_of(L"\\/");
    const size_t dot = name.find_last_of(L'.');
    // A dot in a folder name is no extension: in "C:\my.files\readme" the last dot lies before the
    // last slash, so the result is empty.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return std::wstring();
    std::wstring extension = name.substr(dot + 1);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(c));
    return extension;
}
} // namespace

FileGroup GetFileGroup(const std::wstring& name)
{
    const std::wstring extension = LowerExtension(name);
    // Covers a name with no dot as well as one that ends in a dot, such as "notes.".
    if (extension.empty())
        return kGroupOther;
    // "Clip.MKV" becomes "#mkv#", which is found in the video list.
    const std::wstring key = L"#" + extension + L"#";
    if (std::wstring_view(kVideoExtensions).find(key) != std::wstring_view::npos)
        return kGroupVideo;
    if (std::wstring_view(kPhotoExtensions).find(key) != std::wstring_view::npos)
        return kGroupPhoto;
    if (std::wstring_view(kAudioExtensions).find(key) != std::wstring_view::npos)
        return kGroupAudio;
    return kGroupOther;
}

FileGroup DominantGroup(const GroupCounts& counts)
{
    FileGroup best = kGroupOther;
    for (const FileGroup candidate : {kGroupVideo, kGroupAudio, kGroupPhoto})
    {
        // Only a strictly larger count takes the lead: Other 2, Video 3, Audio 3 gives Video, and
        // Other 3, Video 3 gives Other.
        if (counts[candidate] > counts[best])
            best = candidate;
    }
    return best;
}
} // namespace dataminder
