#pragma once
// A fresh folder for one test or fixture, removed with all it holds when the
// object ends. Only a folder the object itself created is ever removed.
#include <string>

#include <vector>

namespace TestSupport
{
// The names of a folder's entries (folder with its trailing backslash), "." and ".." left out;
// none when it cannot be listed.
std::vector<std::wstring> EntriesOf(const std::wstring& folder);

class SandboxFolder
{
  public:
    // A new folder below parent (the temporary folder when empty); throws
    // std::runtime_error when none can be made, so no test runs in a folder it does not own.
    explicit SandboxFolder(const std::wstring& parent = std::wstring());
    ~SandboxFolder();
    SandboxFolder(const SandboxFolder&) = delete;
    SandboxFolder& operator=(const SandboxFolder&) = delete;

    // The folder with its trailing backslash, followed by relative.
    [[nodiscard]] std::wstring Path(const std::wstring& relative = std::wstring()) const { return m_folder + relative; }
    // Writes a file (and the folders on its way) below the sandbox; its path.
    std::wstring Create(const std::wstring& relative, const std::string& bytes = std::string()) const;
    // Puts new bytes in an existing file's place in one step, for a file a running program rereads;
    // throws std::runtime_error when it cannot, so a test never goes on with the old bytes.
    void Replace(const std::wstring& relative, const std::string& bytes) const;
    // Makes the folders of relative below the sandbox; the path with a trailing backslash.
    std::wstring CreateFolder(const std::wstring& relative) const;
    // The path of an existing entry below the sandbox with every component
    // below the sandbox in its short form; empty when one is not found. The
    // sandbox's own path stays long: Wine derives short names from a hash, so
    // among the many sandboxes of the temporary folder two can share one, and
    // a short form of the sandbox could name another test's folder.
    [[nodiscard]] std::wstring ShortPath(const std::wstring& relative) const;

  private:
    std::wstring m_folder;
};
} // namespace TestSupport
