#pragma once
// A throw-away installation folder in the test prefix's temporary folder:
// the settings probe program copied in under a chosen name (with the trace-log
// library beside it), a probe module DLL where a module would live, and the
// install.cfg, product.cfg and language files a test writes. The probe is run
// in it and answers one command per run. Removed with all it holds.
#include "tests/support/SandboxFolder.h"

#include <filesystem>
#include <string>
#include <vector>

class InstallFixture
{
  public:
    InstallFixture();
    InstallFixture(const InstallFixture&) = delete;
    InstallFixture& operator=(const InstallFixture&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    std::wstring PathOf(const std::wstring& relative) const { return (m_root / relative).wstring(); }

    // Places the probe program (and the trace-log library) at relative, e.g. "Host.exe".
    void AddProgram(const std::wstring& relative);
    // Places the probe module DLL at relative, e.g. L"modules\\Sample\\Sample.dll".
    void AddModule(const std::wstring& relative);
    // Copies a file of the test programs' folder (relative to it) to relative.
    void AddFile(const std::wstring& built, const std::wstring& relative);
    // Copies a file of the test program's folder (C:\Altivo) to relative.
    void CopyFromProgramFolder(const std::wstring& source, const std::wstring& relative);
    // Copies a file or a whole folder of the product installation (C:\Program Files\Altivo)
    // to the same place below the fixture: what ships, in place of the tests' doubles.
    void CopyFromProductInstallation(const std::wstring& relative);
    // Writes a text file: ASCII text, or UTF-16 with its byte-order mark.
    void WriteText(const std::wstring& relative, const std::wstring& text, bool utf16 = false);
    bool Exists(const std::wstring& relative) const;
    std::wstring ReadText(const std::wstring& relative) const;
    // The trace log of a probe run when install.cfg sets UserContentPath=<root>\user\.
    std::wstring TraceLog() const { return ReadText(L"user\\ExceptionHandlerDll\\trace.log"); }

    // Runs the program at relative with the arguments; its printed answer, or
    // "<exit N>" when it did not answer.
    std::wstring Run(const std::wstring& program, const std::vector<std::wstring>& arguments) const;
    // The same command answered by the probe module DLL at module, loaded by the program.
    std::wstring RunInModule(const std::wstring& program, const std::wstring& module,
                             std::vector<std::wstring> command) const;

  private:
    TestSupport::SandboxFolder m_folder;
    std::filesystem::path m_root;
};
