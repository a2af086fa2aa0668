// The store file: load with its reset, save with the other process's marks,
// program records in and out, and the marks.
#include "modules/common/software/SoftwareProducts.h"
#include "modules/common/software/StoreFiles.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

#include <array>
#include <cwctype>
#include <iterator>
#include <type_traits>
#include <unordered_set>
#include <variant>

namespace software
{
namespace
{
constexpr int kTraceFunction = 16;
constexpr wchar_t kRoot[] = L"softwareproducts";
constexpr wchar_t kVersionAttribute[] = L"Version";
constexpr wchar_t kServerVersionAttribute[] = L"ServerVersion";
constexpr wchar_t kScanIgnore[] = L"Ignore";
constexpr wchar_t kUserIgnore[] = L"UserIgnore";
constexpr wchar_t kUserUninstallIgnore[] = L"UserUninstallIgnore";
constexpr const wchar_t* kMarkSections[] = {kScanIgnore, kUserIgnore, kUserUninstallIgnore};

using R = SoftwareProductRecord;
using FieldMember = std::variant<std::wstring R::*, int R::*, int64_t R::*, bool R::*, double R::*>;

// A program's values in the store, in the file's order.
struct StoreField
{
    const wchar_t* name;
    FieldMember member;
    bool read = true; // RegKey is written for the reader of the file; the scan knows its own key
};

const StoreField kStoreFields[] = {
    {L"Name", &R::Name},
    {L"DisplayName", &R::DisplayName},
    {L"ExePath", &R::ExePath},
    {L"ExeValue", &R::ExeValue},
    {L"Bit", &R::Bit},
    {L"URL", &R::URL},
    {L"Hash", &R::Hash},
    {L"IconPath", &R::IconPath},
    {L"InstallDate", &R::InstallDate},
    {L"Language", &R::Language},
    {L"Manufacturer", &R::Manufacturer},
    {L"KVLanguage", &R::KVLanguage},
    {L"KVProduct", &R::KVProduct},
    {L"KVRegKey", &R::KVRegKey},
    {L"Path", &R::Path},
    {L"RegKey", &R::RegKey, false},
    {L"ID", &R::ID},
    {L"VID", &R::VID},
    {L"LID", &R::LID},
    {L"URLHelp", &R::URLHelp},
    {L"URLInfo", &R::URLInfo},
    {L"URLUpdate", &R::URLUpdate},
    {L"CContent", &R::CContent},
    {L"UContent", &R::UContent},
    {L"UninstCmd", &R::UninstCmd},
    {L"QUninst", &R::QUninst},
    {L"UninstInfo", &R::UninstInfo},
    {L"AntiVir", &R::AntiVir},
    {L"UninstRatio", &R::UninstRatio},
    {L"Game", &R::Game},
    {L"VInstalled", &R::VInstalled},
    {L"VLatest", &R::VLatest},
    {L"Size", &R::Size},
    {L"UnInNew", &R::UnInNew},
    // Added after the 34 values: a reader that does not know it passes it over,
    // and a store without it makes the scan read each main file once.
    {L"ExeFacts", &R::ExeFacts},
};
static_assert(std::size(kStoreFields) == 35, "a program has 34 stored values and what was read of its main file");
constexpr size_t kNameField = 0;
using StoredFields = std::array<SimpleXMLElement*, std::size(kStoreFields)>;

// The position of a value's name among the stored values, or -1. Written
// stores hold them in that order, so the child's own position is tried first.
int StoreFieldIndex(const SimpleXMLElement& child, size_t position)
{
    if (position < std::size(kStoreFields) && child.NameIs(kStoreFields[position].name))
        return static_cast<int>(position);
    for (size_t i = 0; i < std::size(kStoreFields); ++i)
        if (child.NameIs(kStoreFields[i].name))
            return static_cast<int>(i);
    return -1;
}

// The first child of each value's name, as FindChild gives it, in one pass
// over the children: a search per value made every program cost 34 passes.
StoredFields FindStoredFields(const SimpleXMLElement& element)
{
    StoredFields found{};
    // A program's element holds its values and nothing else: asked for in one go.
    std::array<SimpleXMLElement*, std::size(kStoreFields) + 8> children;
    const size_t count = element.GetChildren(children.data(), children.size());
    for (size_t i = 0; i < count; ++i)
    {
        SimpleXMLElement* child = i < children.size() ? children[i] : element.GetChild(i);
        if (child == nullptr)
            break;
        const int field = StoreFieldIndex(*child, i);
        if (field >= 0 && found[static_cast<size_t>(field)] == nullptr)
            found[static_cast<size_t>(field)] = child;
    }
    return found;
}

// A stored number as the element's setters take it: a flag is written as 0 or 1.
LONGLONG NumberOf(int64_t value)
{
    return static_cast<LONGLONG>(value);
}
int NumberOf(int value)
{
    return value;
}
int NumberOf(bool value)
{
    return value ? 1 : 0;
}
double NumberOf(double value)
{
    return value;
}

// The text an element holds after SetValue of the number: whole numbers are
// written in decimal, made here without an element or a heap text for each
// value compared.
struct NumberText
{
    wchar_t text[32];
    const wchar_t* c_str() const { return text; }
};
NumberText StoredText(const wchar_t*, LONGLONG value)
{
    NumberText out{};
    wchar_t reversed[24];
    size_t length = 0;
    unsigned long long magnitude =
        value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do
    {
        reversed[length++] = static_cast<wchar_t>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    size_t at = 0;
    if (value < 0)
        out.text[at++] = L'-';
    while (length > 0)
        out.text[at++] = reversed[--length];
    out.text[at] = L'\0';
    return out;
}
NumberText StoredText(const wchar_t* name, int value)
{
    return StoredText(name, static_cast<LONGLONG>(value));
}
std::wstring StoredText(const wchar_t* name, double value)
{
    return SimpleXMLElement(CString(name), value).GetValue().GetString();
}

// The element's name and attributes, to tell whether a save changed them.
std::vector<std::wstring> Heading(const SimpleXMLElement& element)
{
    std::vector<std::wstring> heading = {element.GetName().GetString()};
    for (size_t i = 0; i < element.GetAttributeCount(); ++i)
    {
        const XMLAttributeRecord attribute = element.GetAttributeAt(i);
        heading.emplace_back(attribute.name.GetString());
        heading.emplace_back(attribute.value.GetString());
    }
    return heading;
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = FoldStoreChar(c);
    return text;
}

bool IsMarkSection(const std::wstring& name)
{
    for (const wchar_t* section : kMarkSections)
        if (_wcsicmp(section, name.c_str()) == 0)
            return true;
    return false;
}

// What a store file on disk holds, told apart as the reset rule needs it.
enum class DiskStore
{
    Missing,    // no file: an empty store, nothing deleted
    Unreadable, // there, but locked or not a store: never written over
    Read,
};

DiskStore ReadDiskStore(const std::wstring& file, SimpleXMLElement& tree)
{
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES)
    {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return DiskStore::Missing;
        return DiskStore::Unreadable;
    }
    if (!tree.LoadFromFile(CString(file.c_str())) || _wcsicmp(tree.GetName().GetString(), kRoot) != 0)
        return DiskStore::Unreadable;
    return DiskStore::Read;
}
} // namespace

// The store's programs and marks by name: a scan looks each program up several
// times, and a linear search over thousands of elements would cost it dearly.
void CSoftwareProducts::RebuildStoreIndex()
{
    m_storeIndex.clear();
    for (size_t i = 0; i < m_store.GetChildCount(); ++i)
    {
        SimpleXMLElement* child = m_store.GetChild(i);
        const std::wstring name = child->GetName().GetString();
        // The first of equal names is the one FindChild gives.
        m_storeIndex.emplace(StoreIndexKey{&m_store, name}, child);
        if (!IsMarkSection(name))
            continue;
        for (size_t k = 0; k < child->GetChildCount(); ++k)
        {
            SimpleXMLElement* mark = child->GetChild(k);
            m_storeIndex.emplace(StoreIndexKey{child, mark->GetName().GetString()}, mark);
        }
    }
    m_storeIndexValid = true;
}

SimpleXMLElement* CSoftwareProducts::FindStoreChild(SimpleXMLElement& parent, const std::wstring& name)
{
    if (!m_storeIndexValid)
        RebuildStoreIndex();
    const auto found = m_storeIndex.find(StoreIndexProbe{&parent, name});
    return found == m_storeIndex.end() ? nullptr : found->second;
}

SimpleXMLElement* CSoftwareProducts::AddStoreChild(SimpleXMLElement& parent, const std::wstring& name,
                                                   const CString& value)
{
    SimpleXMLElement* child = FindStoreChild(parent, name);
    if (child)
    {
        // The file holds no value beside children: one set there would be lost at the save.
        if (child->GetChildCount() > 0)
            child->Clear();
        child->SetValue(value);
        return child;
    }
    child = parent.AddChild(name.c_str(), value);
    m_storeIndex.emplace(StoreIndexKey{&parent, name}, child);
    return child;
}

SimpleXMLElement* CSoftwareProducts::AddSection(const std::wstring& section)
{
    SimpleXMLElement* marks = FindStoreChild(m_store, section);
    return marks ? marks : AddStoreChild(m_store, section, CString());
}

void CSoftwareProducts::LoadStoreFile()
{
    StoreFileMutex mutex(m_storeFile);
    m_storeIndexValid = false;
    m_store.Clear();
    m_marksAsStored.clear();
    // Taken before the read: a file replaced while it is read then differs at the save, which merges it in.
    const FileStamp stamp = StampOf(m_storeFile);
    m_storeStamp = FileStamp();
    switch (ReadDiskStore(m_storeFile, m_store))
    {
    case DiskStore::Read:
        m_storeVersion = m_store.GetAttribute(kVersionAttribute).GetString();
        m_serverVersion = m_store.GetAttribute(kServerVersionAttribute).GetString();
        if (!m_serverVersion.empty())
            m_serverVersionUnknown = false;
        if (_wcsicmp(m_storeVersion.c_str(), kStoreVersion) == 0)
        {
            m_storeStamp = stamp;
            break;
        }
        if (m_storeReadOnly)
            m_store.Clear(); // an older store is not ours to delete from a read-only instance
        else
            ResetStore();
        break;
    case DiskStore::Missing:
        m_storeDirty = true;
        break;
    case DiskStore::Unreadable:
        // Another process may hold it, or it is damaged: the user's marks in it
        // are kept by never writing this instance's empty store over them.
        m_store.Clear();
        m_storeReadOnly = true;
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### ERROR store file not readable, kept as it is (%lu): %ls",
                           GetLastError(), m_storeFile.c_str());
        break;
    }
}

void CSoftwareProducts::ResetStore()
{
    CrashHandlerTraceW(TraceLevel::kInfo, L"SU ### store version %ls reset: %ls", m_storeVersion.c_str(),
                       m_storeFile.c_str());
    m_storeIndexValid = false;
    m_store.Clear();
    m_storeStamp = FileStamp();
    DeletePlainFile(m_storeFile);
    DeleteStoreIcons(m_storeFolder);
    m_storeDirty = true;
}

void CSoftwareProducts::SaveStoreFile()
{
    if (!m_storeDirty || m_storeReadOnly)
        return;
    StoreFileMutex mutex(m_storeFile);
    m_storeDirty = false;
    // The file as this instance read or wrote it holds nothing it lacks: only another process's save is merged.
    // Without such a file (missing, reset, or not saved) everything is to be written.
    bool changed = !StampOf(m_storeFile).SameAs(m_storeStamp);
    if (changed)
        MergeDiskStore();
    const std::vector<std::wstring> heading = Heading(m_store);
    m_store.SetName(kRoot);
    m_store.SetAttribute(kVersionAttribute, kStoreVersion);
    m_store.SetAttribute(kServerVersionAttribute, m_serverVersion.c_str());
    changed = Heading(m_store) != heading || changed;
    for (const auto& record : m_products)
        changed = WriteProductToStore(record.get()) || changed;
    changed = changed || MarksChangedSinceStored();
    // The file already holds every value: writing it again would cost a rescan more than the scan itself.
    if (!changed)
    {
        CrashHandlerTraceW(kTraceFunction, L"SU ### store file unchanged, not written: %ls", m_storeFile.c_str());
        return;
    }
    const bool saved = m_store.SaveToFile(CString(m_storeFile.c_str()));
    m_storeStamp = saved ? StampOf(m_storeFile) : FileStamp();
    m_marksAsStored.clear();
    if (!saved)
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### ERROR store file not saved: %ls", m_storeFile.c_str());
}

bool CSoftwareProducts::MarksChangedSinceStored()
{
    for (const auto& [mark, stored] : m_marksAsStored)
    {
        SimpleXMLElement* section = FindStoreChild(m_store, mark.first);
        SimpleXMLElement* element = section ? FindStoreChild(*section, mark.second) : nullptr;
        const std::optional<std::wstring> now =
            element ? std::optional<std::wstring>(element->GetValue().GetString()) : std::nullopt;
        if (now != stored)
            return true;
    }
    return false;
}

void CSoftwareProducts::MergeDiskStore()
{
    SimpleXMLElement disk;
    if (ReadDiskStore(m_storeFile, disk) != DiskStore::Read ||
        _wcsicmp(disk.GetAttribute(kVersionAttribute).GetString(), kStoreVersion) != 0)
        return;
    // The file is read as a load reads it: of equal names (ignoring case) only
    // the first counts, so a mark reads the same before and after a save.
    std::unordered_set<std::wstring> sectionsSeen;
    for (size_t i = 0; i < disk.GetChildCount(); ++i)
    {
        SimpleXMLElement* child = disk.GetChild(i);
        const std::wstring name = child->GetName().GetString();
        if (!IsMarkSection(name))
        {
            // A program the other process found: product elements are never dropped.
            // Indexed at once: a rebuilt index for every program made the merge quadratic.
            if (!FindStoreChild(m_store, name))
                m_storeIndex.emplace(StoreIndexKey{&m_store, name}, m_store.AddChildCopy(*child));
            continue;
        }
        if (!sectionsSeen.insert(Lower(name)).second)
            continue;
        std::unordered_set<std::wstring> marksSeen;
        for (size_t k = 0; k < child->GetChildCount(); ++k)
        {
            SimpleXMLElement* mark = child->GetChild(k);
            const std::wstring key = mark->GetName().GetString();
            if (!marksSeen.insert(Lower(key)).second || m_changedMarks.count({Lower(name), Lower(key)}) != 0)
                continue;
            SimpleXMLElement* section = AddSection(name);
            AddStoreChild(*section, key, mark->GetValue());
        }
    }
}

void CSoftwareProducts::AddProduct(std::unique_ptr<SoftwareProductRecord> record)
{
    if (!record)
        return;
    m_products.push_back(std::move(record));
    m_storeDirty = true;
}

bool CSoftwareProducts::WriteProductToStore(const SoftwareProductRecord* record)
{
    if (record == nullptr || record->ProductKey.empty())
        return false;
    bool changed = false;
    SimpleXMLElement* element = FindStoreChild(m_store, record->ProductKey);
    if (!element)
    {
        element = AddStoreChild(m_store, record->ProductKey, CString());
        changed = true;
    }
    const StoredFields stored = FindStoredFields(*element);
    for (size_t i = 0; i < std::size(kStoreFields); ++i)
    {
        const StoreField& field = kStoreFields[i];
        std::visit(
            [&](auto member) {
                const auto& value = record->*member;
                using Value = std::decay_t<decltype(value)>;
                SimpleXMLElement* child = stored[i];
                if (child == nullptr)
                {
                    changed = true;
                    if constexpr (std::is_same_v<Value, std::wstring>)
                        element->AddChild(field.name, CString(value.c_str()));
                    else if constexpr (std::is_same_v<Value, int64_t>)
                        element->AddChild(field.name, static_cast<LONGLONG>(value));
                    else
                        element->AddChild(field.name, value);
                    return;
                }
                // Only what differs is set: the text compared is the one the element would hold.
                if constexpr (std::is_same_v<Value, std::wstring>)
                {
                    // Compared with the text the element would hold, without making it.
                    if (!child->ValueIs(value.c_str()))
                    {
                        child->SetValue(CString(value.c_str()));
                        changed = true;
                    }
                }
                else
                {
                    if (!child->ValueIs(StoredText(field.name, NumberOf(value)).c_str()))
                    {
                        child->SetValue(NumberOf(value));
                        changed = true;
                    }
                }
            },
            field.member);
    }
    return changed;
}

bool CSoftwareProducts::ReadProductFromStore(SoftwareProductRecord* record)
{
    if (record == nullptr || record->RegKeyPath.empty())
        return true;
    SimpleXMLElement* element = record->ProductKey.empty() ? nullptr : FindStoreChild(m_store, record->ProductKey);
    if (!element)
        return false;
    const StoredFields stored = FindStoredFields(*element);
    if (stored[kNameField] && stored[kNameField]->ValueIs(L""))
        return false;
    for (size_t i = 0; i < std::size(kStoreFields); ++i)
    {
        const StoreField& field = kStoreFields[i];
        SimpleXMLElement* child = field.read ? stored[i] : nullptr;
        if (!child)
            continue;
        std::visit(
            [&](auto member) {
                auto& value = record->*member;
                using Value = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, std::wstring>)
                    value = child->GetValueText();
                else if constexpr (std::is_same_v<Value, int64_t>)
                    value = child->GetValueInt64();
                else if constexpr (std::is_same_v<Value, bool>)
                    value = child->GetValueBool();
                else if constexpr (std::is_same_v<Value, double>)
                    value = child->GetValueReal();
                else
                    value = child->GetValueInt();
            },
            field.member);
    }
    return true;
}

bool CSoftwareProducts::ReadMark(const wchar_t* section, const std::wstring& productKey)
{
    if (productKey.empty())
        return false;
    SimpleXMLElement* marks = FindStoreChild(m_store, section);
    SimpleXMLElement* mark = marks ? FindStoreChild(*marks, productKey) : nullptr;
    return mark && mark->GetValueBool();
}

void CSoftwareProducts::WriteMark(const wchar_t* section, const std::wstring& productKey, bool value)
{
    if (productKey.empty())
        return;
    SimpleXMLElement* marks = AddSection(section);
    MarkName mark = {Lower(section), Lower(productKey)};
    SimpleXMLElement* element = FindStoreChild(*marks, productKey);
    // A mark already written since the last load or save is among the changed ones as well.
    if (m_marksAsStored.count(mark) == 0)
    {
        m_marksAsStored.emplace(mark, element ? std::optional<std::wstring>(element->GetValueText()) : std::nullopt);
        m_changedMarks.insert(std::move(mark));
    }
    AddStoreChild(*marks, productKey, CString(value ? L"1" : L"0"));
    m_storeDirty = true;
}

bool CSoftwareProducts::IsScanIgnored(const std::wstring& productKey)
{
    return ReadMark(kScanIgnore, productKey);
}

void CSoftwareProducts::MarkScanIgnored(const std::wstring& productKey)
{
    WriteMark(kScanIgnore, productKey, true);
}

void CSoftwareProducts::ClearScanIgnored(const std::wstring& productKey)
{
    WriteMark(kScanIgnore, productKey, false);
}

void CSoftwareProducts::SetUserIgnore(const std::wstring& productKey)
{
    WriteMark(kUserIgnore, productKey, true);
    m_updateListDirty = true;
}

void CSoftwareProducts::ClearUserIgnore(const std::wstring& productKey)
{
    WriteMark(kUserIgnore, productKey, false);
    m_updateListDirty = true;
}

bool CSoftwareProducts::IsUserIgnored(const std::wstring& productKey)
{
    return ReadMark(kUserIgnore, productKey);
}

bool CSoftwareProducts::IsUserUninstallIgnored(const std::wstring& productKey)
{
    return ReadMark(kUserUninstallIgnore, productKey);
}

void CSoftwareProducts::AddUserUninstallIgnore(const std::wstring& productKey)
{
    if (productKey.empty())
        return;
    WriteMark(kUserUninstallIgnore, productKey, true);
    // The list's entries keep their category until the next build.
    CSingleLock lock(m_uninstallListLock);
    for (const auto& record : m_products)
        if (record->ProductKey == productKey && record->UninstInfo == kUninstallCategoryBad)
            record->UninstInfo = kUninstallCategoryOrdinary;
}
} // namespace software
