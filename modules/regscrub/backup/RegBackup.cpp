// Placeholder until the export writer lands: no backup can be opened, so the
// backup modes delete nothing.
#include "RegBackup.h"

namespace regscrub
{

struct RegFileWriter::State
{
    std::wstring path;
};

// The state is made at once, so Path() has a string to refer to even though no file is ever
// opened.
RegFileWriter::RegFileWriter(size_t) : m_state(std::make_unique<State>()) {}
// Defaulted here and not in the header, because destroying the unique_ptr needs the complete
// State.
RegFileWriter::~RegFileWriter() = default;
bool RegFileWriter::Open(const std::wstring&, bool) { return false; }
bool RegFileWriter::IsOpen() const { return false; }
const std::wstring& RegFileWriter::Path() const { return m_state->path; }
void RegFileWriter::WriteKeySection(HKEY, const wchar_t*) {}
void RegFileWriter::WriteValue(const wchar_t*, const void*, DWORD, DWORD) {}
size_t RegFileWriter::Write(const wchar_t*) { return 0; }
bool RegFileWriter::Flush() { return false; }
void RegFileWriter::Close() {}
void RegFileWriter::Discard() {}

// CategoryWalk::Begin takes null as a failed backup; KeyProblem and ValueProblem then count what
// they are given and return before deleting.
std::unique_ptr<RegFileWriter> CreateCategoryBackup(const std::wstring&, const wchar_t*, bool) { return nullptr; }
bool BackupKeyTree(HKEY, const wchar_t*, REGSAM, RegFileWriter*, const std::atomic<bool>*) { return false; }
bool BackupValue(HKEY, const wchar_t*, const wchar_t*, const void*, DWORD, DWORD, RegFileWriter*) { return false; }
size_t WriteRestoreBatch(const RestoreBatchOptions&) { return 0; }

} // namespace regscrub
