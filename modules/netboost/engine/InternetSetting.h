#pragma once
// CInternetSetting: one internet setting of Netboost, built from a "setting"
// element of IntOptSettings.dat. Its life:
//
//   setting = CreateSetting(element)     reads its children, may read its value
//   setting->LoadOriginal(entry)         the value kept from before the module changed it
//   setting->Check()                     true: not optimal (counted as a finding)
//   setting->IsLocked()                  not optimal where nothing may change it (a read-only file)
//   setting->IsUnknown()                 not known: the check did not reach the setting's source
//   setting->Optimize() / Reset()        change it, or put the kept value back
//   setting->SaveOriginal()              what is to be kept in Int_Old_v1.dat
//
// A setting that changes the machine first hands what it must keep to its
// journal (the previous-value store) and changes nothing when that fails, so a
// crash between the two never loses what a reset needs.
#include "foundation/text/KvString.h"

#include <memory>
#include <string>
#include <vector>

class SimpleXMLElement;

namespace netboost
{
class CInternetSetting;

// Receives a setting's kept value (SaveOriginal) before the setting changes
// the machine, and again after a reset.
class IPreviousValueJournal
{
  public:
    virtual ~IPreviousValueJournal() = default;
    // True when what the setting keeps is on disk.
    [[nodiscard]] virtual bool Record(const CInternetSetting& setting) = 0;
};

// Result of a read.
enum ReadStatus : int
{
    kNotRead = 0,
    kRead = 1,
    kAbsent = 2,   // key, value, member or line not there
    kUnusable = 3, // there but unusable, or the source could not be read
};

// The text a file setting keeps for a setting that did not exist before.
constexpr wchar_t kEmptyMarker[] = L"_empty_";

class CInternetSetting
{
  public:
    CInternetSetting() = default;
    virtual ~CInternetSetting();
    CInternetSetting(const CInternetSetting&) = delete;
    CInternetSetting& operator=(const CInternetSetting&) = delete;

    virtual bool Check() = 0;
    virtual KvString GetOptimalValue() = 0;
    virtual int ReadCurrentValue(KvString& out, bool read) = 0;
    virtual bool Optimize() = 0;
    virtual bool Reset() = 0;
    virtual bool HasOriginalValue() = 0;
    // The entry of Int_Old_v1.dat named with the id; its child "value" holds the kept value.
    virtual void LoadOriginal(SimpleXMLElement* entry) = 0;
    // A "value" element with what is to be kept, or null when nothing is.
    virtual std::unique_ptr<SimpleXMLElement> SaveOriginal() const = 0;

    // The whole entry of Int_Old_v1.dat: an element named with the id holding
    // SaveOriginal's element and what the kind keeps beside it; null when
    // nothing is kept.
    std::unique_ptr<SimpleXMLElement> MakeStoreEntry() const;

    // Keeps the element (until ReleaseElement) and reads id and winVer.
    void Init(SimpleXMLElement* element);
    // The element is the loaded document's: it goes when loading ends.
    void ReleaseElement() { m_element = nullptr; }
    KvString GetChildText(const wchar_t* name) const;
    const KvString& GetId() const { return m_id; }
    const KvString& GetName() const { return m_name; }
    const KvString& GetDescription() const { return m_description; }
    void SetName(const KvString& name) { m_name = name; }
    void SetDescription(const KvString& description) { m_description = description; }
    int GetWinVer() const { return m_winVer; }
    int GetReadStatus() const { return m_readStatus; }
    bool IsNotOptimal() const { return m_notOptimal; }
    // Set by the last check: the setting is not optimal in a place the module
    // may not change (a file marked read-only). Check does not count that, since
    // no optimise can change it; it is reported as not changeable instead.
    bool IsLocked() const { return m_locked; }
    // Set by the last check: whether the setting is optimal is not known, since the
    // check did not reach its source (a command ended at its time limit, a file that
    // is there but could not be read, a search that could not tell the setting's
    // file). Check does not count it, since no optimise can act on a guess, but it
    // never passes for optimal.
    bool IsUnknown() const { return m_unknown; }
    void SetJournal(IPreviousValueJournal* journal) { m_journal = journal; }

  protected:
    // What a kind keeps beside the "value" element (one element per file, say).
    virtual void AddStoreDetails(SimpleXMLElement& /*entry*/) const {}
    // True when the journal holds what SaveOriginal gives now (or there is none).
    [[nodiscard]] bool RecordOriginal() const;
    SimpleXMLElement* Element() const { return m_element; }

    SimpleXMLElement* m_element = nullptr;
    KvString m_id;
    bool m_notOptimal = false;
    bool m_locked = false;
    bool m_unknown = false;
    KvString m_currentValue;
    int m_winVer = 1;
    int m_readStatus = kNotRead;
    KvString m_name;
    KvString m_description;

  private:
    IPreviousValueJournal* m_journal = nullptr;
};

// Raw bytes as lower-case hexadecimal digits and back (false for a text that is none).
KvString HexOfBytes(const std::vector<unsigned char>& bytes);
[[nodiscard]] bool BytesOfHex(const KvString& text, std::vector<unsigned char>& bytes);
// Text kept exactly, whatever it holds (tabs and line breaks the XML reader would drop): UTF-8 as hex.
KvString HexOfText(const std::wstring& text);
[[nodiscard]] bool TextOfHex(const KvString& hex, std::wstring& text);

// A "value" element with the text.
std::unique_ptr<SimpleXMLElement> MakeValueElement(const KvString& text);
// The text of the entry's child "value", empty when there is none.
KvString ReadValueElement(SimpleXMLElement* entry);
} // namespace netboost
