#pragma once
// What the file settings (text, JSON, preference lines) share: what they keep
// is one record per file they changed, as "file" elements beside the single
// "value" of the entry in Int_Old_v1.dat, so each file gets its own value back.
//
//   <limit>
//   	<value>max_connections=4</value>
//   	<file path = "C:\...\net.cfg"  previous = "6d61..." ></file>
#include "modules/netboost/engine/InternetSetting.h"
#include "modules/netboost/engine/SettingFiles.h"

#include "foundation/xml/SimpleXMLElement.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <map>
#include <string>
#include <vector>

namespace netboost
{
template <typename Record> class CFileSetting : public CInternetSetting
{
  public:
    bool HasOriginalValue() override { return !m_kept.empty() || !m_keptValue.IsEmpty(); }

    void LoadOriginal(SimpleXMLElement* entry) override
    {
        if (entry == nullptr)
            return;
        m_keptValue = ReadValueElement(entry);
        m_kept.clear();
        for (size_t i = 0; i < entry->GetChildCount(); ++i)
        {
            const SimpleXMLElement* child = entry->GetChild(i);
            Record record;
            if (child->GetName() == CString(kFileElement) && ReadRecord(*child, record))
                m_kept[child->GetAttribute(L"path").GetString()] = record;
        }
    }

    std::unique_ptr<SimpleXMLElement> SaveOriginal() const override
    {
        if (m_kept.empty() && m_keptValue.IsEmpty())
            return nullptr;
        return MakeValueElement(m_keptValue);
    }

  protected:
    static constexpr wchar_t kFileElement[] = L"file";

    void AddStoreDetails(SimpleXMLElement& entry) const override
    {
        for (const auto& [path, record] : m_kept)
        {
            SimpleXMLElement file{CString(kFileElement), CString()};
            file.SetAttribute(L"path", CString(path.c_str()));
            WriteRecord(record, file);
            entry.AddChild(&file, false);
        }
    }

    // False for a record that cannot be taken (it is then left out).
    virtual bool ReadRecord(const SimpleXMLElement& element, Record& record) const = 0;
    virtual void WriteRecord(const Record& record, SimpleXMLElement& element) const = 0;

    // Before any file changes: the store holds what is kept now, or what was kept
    // before comes back and nothing may change.
    [[nodiscard]] bool RecordOrRollBack(const std::map<std::wstring, Record>& keptBefore,
                                        const KvString& keptValueBefore)
    {
        if (RecordOriginal())
            return true;
        m_kept = keptBefore;
        m_keptValue = keptValueBefore;
        return false;
    }

    // A check's verdict on a file, in file order, whose setting is not optimal
    // (held: what it holds, null when it lacks the setting): a read-only file
    // locks the setting; any other makes it not optimal and gives previous what
    // it held, until a file that lacks the setting settles that (the files after
    // it still count for the lock).
    void NoteNotOptimal(const KvString& file, const KvString* held, KvString& previous, bool& settled)
    {
        if (IsReadOnlySettingFile(file))
        {
            m_locked = true;
            return;
        }
        if (settled)
            return;
        m_notOptimal = true;
        previous = held != nullptr ? *held : KvString(kEmptyMarker);
        settled = held == nullptr;
    }

    // A file whose write failed was not changed: what its optimise kept for it goes
    // again (unless an earlier optimise kept it), so no reset is offered for it.
    void ForgetUnwritten(const std::vector<std::wstring>& unwritten, const std::map<std::wstring, Record>& keptBefore,
                         const KvString& keptValueBefore, const wchar_t* where)
    {
        if (unwritten.empty())
            return;
        for (const std::wstring& file : unwritten)
        {
            if (keptBefore.count(file) == 0)
                m_kept.erase(file);
        }
        if (m_kept.empty())
            m_keptValue = keptValueBefore;
        if (!RecordOriginal())
            CrashHandlerTraceW(TraceLevel::kWarning, L"InternetTuning # %ls ## store not updated for %ls", where,
                               m_id.GetString());
    }

    // After a reset, which erased the record of each file it gave its bytes back: a
    // file it did not reach keeps its record, so a later reset can still put it back.
    // The single value beside the records goes with the last of them, or, for a
    // setting kept without records (an older store: keptWithoutFiles), once every
    // file of the setting was reached and took it back. The store learns either way.
    void FinishReset(bool keptWithoutFiles, bool everyFileBack, const wchar_t* where)
    {
        for (const auto& [path, record] : m_kept)
            CrashHandlerTraceW(TraceLevel::kWarning,
                               L"InternetTuning # %ls ## %ls: %ls was not put back, its previous value is kept", where,
                               m_id.GetString(), path.c_str());
        if (m_kept.empty() && (!keptWithoutFiles || everyFileBack))
            m_keptValue.Empty();
        else if (keptWithoutFiles)
            CrashHandlerTraceW(TraceLevel::kWarning,
                               L"InternetTuning # %ls ## %ls: not every file was put back, its previous value is kept",
                               where, m_id.GetString());
        if (!RecordOriginal())
            CrashHandlerTraceW(TraceLevel::kWarning, L"InternetTuning # %ls ## store not updated for %ls", where,
                               m_id.GetString());
    }

    // Whether a reset has something to do with the file: the module changed it, or
    // the setting was kept without records, when its value goes back into every file.
    [[nodiscard]] bool ResetReaches(const KvString& file, bool keptWithoutFiles) const
    {
        return keptWithoutFiles || m_kept.count(file.GetString()) != 0;
    }

    // Per file path: what its first optimise replaced; and the single value beside them.
    std::map<std::wstring, Record> m_kept;
    KvString m_keptValue;
};
} // namespace netboost
