/*
 * Prepares the files an undelete engine test works with and reads back the calls logged there. The
 * constructor names the fixture in an environment variable and writes its volumes; the destructor
 * removes both. The variable belongs to the whole process, so two fixtures must not be alive at
 * once.
 */
#include "tests/modules/filerescue/EngineFixture.h"

#include "modules/filerescue/engine/UndeleteSearch.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"

#include <windows.h>

#include <sstream>

namespace
{
std::wstring Beside(const std::wstring& file)
{
    return TestSupport::ProgramFolder() + L"testdata\\common\\" + file;
}
} // namespace

EngineFixture::EngineFixture(const std::wstring& name, const std::string& volumes) : m_name(name)
{
    SetEnvironmentVariableW(L"ALTIVO_UNDELETE_FIXTURE", name.c_str());
    // A log left by an earlier run would otherwise show up in Calls.
    DeleteFileW(Beside(L"undelete-" + name + L".log").c_str());
    TestSupport::WriteWholeFile(Beside(L"undelete-" + name + L".txt"), volumes);
}

EngineFixture::~EngineFixture()
{
    DeleteFileW(Beside(L"undelete-" + m_name + L".txt").c_str());
    DeleteFileW(Beside(L"undelete-" + m_name + L".log").c_str());
    DeleteFileW(Beside(L"undelete-" + m_name + L".nulltable").c_str());
    SetEnvironmentVariableW(L"ALTIVO_UNDELETE_FIXTURE", nullptr);
}

std::wstring EngineFixture::ModulePath()
{
    return TestSupport::ProgramFolder() + L"testdata\\Filerescue\\Filerescue.dll";
}

std::wstring EngineFixture::EnginePath()
{
    // Asks the module's own function, so tests and module agree on the engine's place.
    return filerescue::EnginePathBeside(ModulePath());
}

std::vector<std::string> EngineFixture::Calls() const
{
    std::vector<std::string> lines;
    std::istringstream text(TestSupport::ReadWholeFile(Beside(L"undelete-" + m_name + L".log")));
    for (std::string line; std::getline(text, line);)
    {
        // getline splits at the line feed only, so the carriage return of a Windows line end is
        // cut here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}
