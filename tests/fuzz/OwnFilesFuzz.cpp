/*
 * Runs a mutated input through a load, edit and save of two file formats and returns an empty text
 * when the result holds, else what went wrong. SaveOptions applies the same edits to a document of
 * its own and compares that with the file the save leaves. MergeStore takes the readings of the
 * input's marks before and after another instance saves over it. Both work on real files in the
 * given folder, so the order of writing, loading and saving is what is tested. The token lists
 * feed the mutator, and the Make functions build inputs whose size follows a scale.
 */
#include "tests/fuzz/OwnFilesFuzz.h"

#include "cockpit/options/OptionsDocument.h"
#include "foundation/xml/SimpleXMLElement.h"
#include "modules/common/software/SoftwareProducts.h"
#include "tests/support/TextBytes.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

namespace fuzz::ownfiles
{
namespace
{
constexpr wchar_t kOptionsFile[] = L"settings.xml";
constexpr size_t kMaxChoices = 3;
// One index past the choices: a choice that changes nothing.
constexpr size_t kChoiceIndexes = cockpit::kOptionAutomatic + 2;
constexpr size_t kOptionsModulesPerScale = 100;
constexpr size_t kStoreProgramsPerScale = 250;
// The saving instance's own mark: no mutation makes this key.
constexpr wchar_t kOwnKey[] = L"feedfacefeedfacefeedfacefeedface";

// Counts the entries directly in the folder that are not folders themselves; it does not go into
// subfolders.
size_t FilesIn(const std::filesystem::path& folder)
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.is_directory() ? 0 : 1;
    return count;
}

std::vector<std::string> XmlTokens(std::vector<std::string> own)
{
    for (const char* token : {"<", ">", "</", "/>", "&amp;", "&#", "\"", "=", " ", "\t", "\n", "\r", "</>", "<>",
                              "</?xml>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<![CDATA[", "]]>"})
        own.emplace_back(token);
    return own;
}

using Reading = bool (software::CSoftwareProducts::*)(const std::wstring&);
// MarkKeys uses the names and Readings the methods, so a section added here is covered by both.
// The order of the rows is the order of the readings for each key.
const std::pair<const wchar_t*, Reading> kMarkSections[] = {
    {L"Ignore", &software::CSoftwareProducts::IsScanIgnored},
    {L"UserIgnore", &software::CSoftwareProducts::IsUserIgnored},
    {L"UserUninstallIgnore", &software::CSoftwareProducts::IsUserUninstallIgnored},
};

// The names below the mark sections of a store file, as a plain load finds them.
std::vector<std::wstring> MarkKeys(const std::filesystem::path& file)
{
    std::vector<std::wstring> keys;
    SimpleXMLElement store;
    // A store that does not load gives no keys. MergeStore then compares two empty lists, and only
    // the saving instance's own mark is really checked.
    if (!store.LoadFromFile(CString(file.c_str())))
        return keys;
    for (size_t i = 0; i < store.GetChildCount(); ++i)
    {
        const SimpleXMLElement* section = store.GetChild(i);
        bool marks = false;
        // Letter case is ignored, so a section written as "ignore" counts as Ignore too. Keys of
        // all matching sections go into one list, duplicates included.
        for (const auto& [name, reading] : kMarkSections)
            marks = marks || _wcsicmp(section->GetName().GetString(), name) == 0;
        for (size_t k = 0; marks && k < section->GetChildCount(); ++k)
            keys.emplace_back(section->GetChild(k)->GetName().GetString());
    }
    return keys;
}

// Asks for each key in every section, not just the one it was found in, so a mark that moves to
// another section shows. Two keys give six answers. Two results compare only if both were made
// from the same key list.
std::vector<bool> Readings(software::CSoftwareProducts& products, const std::vector<std::wstring>& keys)
{
    std::vector<bool> readings;
    readings.reserve(keys.size() * std::size(kMarkSections));
    for (const std::wstring& key : keys)
        for (const auto& [name, reading] : kMarkSections)
            readings.push_back((products.*reading)(key));
    return readings;
}

// A number as 32 lower-case hex digits, padded with zeros: 255 becomes thirty zeros and "ff". The
// 33rd byte holds the terminator.
std::string Key(size_t number)
{
    char key[33] = {};
    std::snprintf(key, sizeof(key), "%032llx", static_cast<unsigned long long>(number));
    return key;
}
} // namespace

std::vector<std::string> OptionsTokens()
{
    return XmlTokens({"<settings>", "</settings>", "<Events>", "</Events>", "<Event id=\"1\">", "<disable>1</disable>",
                      "<autosolve>1</autosolve>", "<automodepossible>1</automodepossible>", "</VidaZuzevUdiruv>"});
}

std::string SaveOptions(const std::string& input, const std::filesystem::path& folder, Random& random)
{
    // The folder is not emptied first, and the count after the save takes in all its files, so
    // nothing else may be kept there.
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / kOptionsFile;
    TestSupport::WriteWholeFile(file.wstring(), input);
    // What the save must write: the file as loaded, with the same edits.
    SimpleXMLElement expected;
    // Stays null when the input does not load or has no settings element; modules is then 0 and no
    // choice is made.
    SimpleXMLElement* settings =
        expected.LoadFromFile(CString(file.c_str())) ? expected.FindChild(L"settings") : nullptr;
    cockpit::OptionsEdits edits;
    const size_t modules = settings ? settings->GetChildCount() : 0;
    for (size_t choice = 0; modules > 0 && choice < kMaxChoices; ++choice)
    {
        const std::wstring name = settings->GetChild(random.Below(modules))->GetName().GetString();
        const int index = static_cast<int>(random.Below(kChoiceIndexes));
        // The edits and the expected document get the same choices in the same order. One module
        // can be drawn more than once, and where names repeat, the element changed is the one
        // FindChild returns, not necessarily the one drawn.
        edits.Choose(name, index);
        (void)cockpit::ApplyOptionsChoice(*settings->FindChild(name.c_str()), index);
    }
    edits.reset = random.OneIn(2);
    if (settings && edits.reset)
        cockpit::RemoveOptionsNotifications(*settings);

    const bool saved = cockpit::SaveOptionsFile(file.wstring(), edits);
    if (FilesIn(folder) != 1)
        return "a save left another file beside the options file";
    // A refused save is a valid outcome, but then the file must still hold the input byte for
    // byte, not merely an equal document.
    if (!saved)
        return TestSupport::ReadWholeFile(file.wstring()) == input ? std::string()
                                                                   : "a save that failed changed the file";
    // Reached only when the save reported success, which is wrong for an input that did not load
    // or whose settings element is missing or empty.
    if (modules == 0)
        return "a file without module settings was written";
    SimpleXMLElement written;
    // Both documents are turned into text by the same ToXML call, so this compares their content
    // as that writer gives it, not the bytes on disk.
    if (!written.LoadFromFile(CString(file.c_str())) ||
        !(written.ToXML(CString(), false) == expected.ToXML(CString(), false)))
        return "the saved file does not read back as the loaded document with the edits";
    // A value beside children is not written, so the text above can match while a choice is lost:
    // each module's last choice is read back from its flags.
    SimpleXMLElement* writtenSettings = written.FindChild(L"settings");
    for (auto choice = edits.choices.rbegin(); choice != edits.choices.rend(); ++choice)
    {
        const auto& [name, index] = *choice;
        bool later = false;
        // Looks through the choices made after this one. With A, B, A in the list, the last A and
        // B are checked and the first A is skipped, since its flags were overwritten.
        for (auto other = edits.choices.rbegin(); other != choice; ++other)
            later = later || other->first == name;
        SimpleXMLElement* module = writtenSettings ? writtenSettings->FindChild(name.c_str()) : nullptr;
        // An index past kOptionAutomatic changes nothing, so it says nothing about what the flags
        // should be.
        if (later || index > cockpit::kOptionAutomatic || module == nullptr)
            continue;
        // A missing flag element counts as not set, the same as a value other than 1.
        const auto flag = [module](const wchar_t* flagName) {
            SimpleXMLElement* child = module->FindChild(flagName);
            return child != nullptr && child->GetValueInt() == 1;
        };
        // Both flags are checked for every choice: the disabled one needs disable set and
        // autosolve clear, the automatic one the reverse, and any other index needs both clear.
        if (flag(L"disable") != (index == cockpit::kOptionDisabled) ||
            flag(L"autosolve") != (index == cockpit::kOptionAutomatic))
            return "a choice saved into the file does not read back";
    }
    return {};
}

// Neighbouring modules share an event id: module 4 has events 4 and 5, module 5 has 5 and 6. Both
// choice flags start at 0. Scale 2 gives 200 modules and 400 events.
std::string MakeOptions(size_t scale)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VidaZuzevUdiruv>\n  <settings>\n";
    for (size_t i = 0; i < kOptionsModulesPerScale * scale; ++i)
    {
        const std::string name = "Module" + std::to_string(i);
        text += "    <" + name + ">\n      <CheckModuleName>" + name +
                "</CheckModuleName>\n      <ids_name>IDS_VIDARARID_NAME</ids_name>\n"
                "      <ids_description>IDS_VIDARARID_DESCRIPTION</ids_description>\n"
                "      <automodepossible>1</automodepossible>\n      <disable>0</disable>\n"
                "      <autosolve>0</autosolve>\n      <Events><Event id=\"" +
                std::to_string(i) + "\">seen</Event><Event id=\"" + std::to_string(i + 1) +
                "\">seen</Event></Events>\n    </" + name + ">\n";
    }
    return text + "  </settings>\n</VidaZuzevUdiruv>\n";
}

// Holds a lower-case section name, keys in both letter cases and a version other than the one
// MakeStore writes, as whole tokens, because single byte changes would seldom spell them.
std::vector<std::string> StoreTokens()
{
    return XmlTokens({"<Ignore>", "</Ignore>", "<UserIgnore>", "</UserIgnore>", "<UserUninstallIgnore>",
                      "</UserUninstallIgnore>", "<ignore>",
                      "<0a1b2c3d4e5f60718293a4b5c6d7e8f9>1</0a1b2c3d4e5f60718293a4b5c6d7e8f9>",
                      "<F0E1D2C3B4A5968778695A4B3C2D1E0F>0</F0E1D2C3B4A5968778695A4B3C2D1E0F>", "Version = \"55\"",
                      "Version = \"54\""});
}

std::string MergeStore(const std::string& input, const std::filesystem::path& folder)
{
    std::error_code ignored;
    // A store left by the previous input would be loaded by the saving instance, which must start
    // without one.
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    const std::wstring folderText = folder.wstring() + L"\\";
    const std::filesystem::path file = folder / software::kStoreFileName;

    software::CSoftwareProducts saving(folderText.c_str());
    saving.LoadStoreFile();
    // The other process writes its store after this one loaded.
    TestSupport::WriteWholeFile(file.wstring(), input);
    // Must come before the save, which writes over the input these keys are read from.
    const std::vector<std::wstring> keys = MarkKeys(file);
    std::vector<bool> before;
    {
        software::CSoftwareProducts reading(folderText.c_str());
        reading.SetReadOnly(true);
        reading.LoadStoreFile();
        before = Readings(reading, keys);
    }
    // Set after the input was written, so this mark exists only in the saving instance and the
    // input's marks only in the file; the save has to bring them together.
    saving.SetUserIgnore(kOwnKey);
    saving.SaveStoreFile();

    software::CSoftwareProducts reading(folderText.c_str());
    reading.SetReadOnly(true);
    reading.LoadStoreFile();
    if (!reading.IsUserIgnored(kOwnKey))
        return "the saving instance's own mark was lost";
    // Compares what the marks mean, not the text, so the save is free to lay the file out
    // differently.
    if (Readings(reading, keys) != before)
        return "a mark of the other process's store reads otherwise after the save";

    // An instance that loaded the store itself marks one of its keys (a name as a program's key is
    // made): that choice reads back after the save, unless the store could not be read, which the load
    // reports and no save writes over.
    const auto chosen = std::find_if(keys.begin(), keys.end(), [](const std::wstring& key) {
        return !key.empty() && std::all_of(key.begin(), key.end(), [](wchar_t c) {
            return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        });
    });
    if (chosen == keys.end())
        return {};
    software::CSoftwareProducts choosing(folderText.c_str());
    choosing.LoadStoreFile();
    // Nothing here made this instance read-only, so the state can only come from its load.
    if (choosing.IsReadOnly())
        return {};
    choosing.SetUserIgnore(*chosen);
    choosing.SaveStoreFile();
    // A fresh instance answers from the file; the one that saved could still answer from memory.
    software::CSoftwareProducts checking(folderText.c_str());
    checking.SetReadOnly(true);
    checking.LoadStoreFile();
    if (!checking.IsUserIgnored(*chosen))
        return "a choice saved into the store does not read back";
    return {};
}

std::string MakeStore(size_t scale)
{
    const size_t programs = kStoreProgramsPerScale * scale;
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<softwareproducts Version = \"55\"  ServerVersion = \"812\" >\n";
    for (size_t i = 0; i < programs; ++i)
        text += "\t<" + Key(i) + ">\n\t\t<Name>Program " + std::to_string(i) +
                "</Name>\n\t\t<Path>C:\\Program Files\\P" + std::to_string(i) + "\\</Path>\n\t</" + Key(i) + ">\n";
    for (const char* section : {"Ignore", "UserIgnore", "UserUninstallIgnore"})
    {
        text += std::string("\t<") + section + ">\n";
        // Every second program is marked, with values that alternate: programs 0, 2, 4 and 6 get
        // 0, 1, 0 and 1. Scale 1 gives 125 marks in each section, on the same keys in all three.
        for (size_t i = 0; i < programs; i += 2)
            text += "\t\t<" + Key(i) + ">" + std::to_string(i / 2 % 2) + "</" + Key(i) + ">\n";
        text += std::string("\t</") + section + ">\n";
    }
    return text + "</softwareproducts>\n";
}
} // namespace fuzz::ownfiles
