#pragma once
// Int_Old_v1.dat: the values the module replaced, one entry per setting id,
// shared by the main program and the tray program:
//
//   <SimpleXMLElement>
//   	<dns_cache><value>30</value></dns_cache>
//
// Every write takes a named mutex, reads the file as it is on disk now and
// replaces it whole (a temporary file of a fresh name, then its rename):
// entries of settings this process did not load are carried over, a crash
// never leaves half a file, and no link planted beside it is written through.
#include "modules/netboost/engine/InternetSetting.h"

#include "foundation/text/KvString.h"

#include <memory>
#include <utility>
#include <vector>

namespace netboost
{
constexpr wchar_t kPreviousValuesFolder[] = L"InternetOptimizer\\";
constexpr wchar_t kPreviousValuesFile[] = L"Int_Old_v1.dat";

class PreviousValueStore : public IPreviousValueJournal
{
  public:
    using Entry = std::pair<KvString, std::unique_ptr<SimpleXMLElement>>;

    // The store of the user content folder of install.cfg; empty when it names none.
    static KvString DefaultPath();
    // Its folder, with the trailing backslash; empty as above.
    static KvString DefaultFolder();

    explicit PreviousValueStore(const KvString& path);
    ~PreviousValueStore() override;

    const KvString& GetPath() const { return m_path; }
    // Creates the folder (one level) and an empty file when they are missing.
    void EnsureFile() const;
    // The root as on disk; null when the file is missing, empty or unreadable (logged).
    std::unique_ptr<SimpleXMLElement> Load() const;
    // The setting's entry (MakeStoreEntry) written, or removed when it keeps nothing.
    [[nodiscard]] bool Record(const CInternetSetting& setting) override;
    // Many entries (id, whole entry element) at once; a null element removes that id's entry.
    [[nodiscard]] bool Update(std::vector<Entry> entries);

  private:
    // Writes the file of the store's name and the suffix whole.
    [[nodiscard]] bool ReplaceBeside(const wchar_t* suffix, const std::string& bytes) const;

    KvString m_path;
};
} // namespace netboost
