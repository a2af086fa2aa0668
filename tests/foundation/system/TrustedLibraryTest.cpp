// The trusted loader against real Authenticode signatures: the build signs
// trust_probe.dll with the maker's certificate and derives copies that are
// unsigned or signed by certificates whose names are not on the list.
#include "foundation/system/TrustedLibrary.h"
#include "foundation/paths/HostFiles.h"
#include "tests/support/PlantedSearchFolders.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include "platform/Handles.h"
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using KvOSAL::KvPath;
using TestSupport::ProgramFolder;

namespace
{
using TrustProbeFunction = int(__stdcall*)();

std::wstring Probe(const wchar_t* name)
{
    return ProgramFolder() + name;
}

// Copies a file and inverts the one byte at the offset, which must lie inside the file. True means
// the changed byte was written; the handle is closed on return, so the copy can be opened again at
// once.
bool CopyWithFlippedByte(const std::wstring& from, const std::wstring& to, LONG offset)
{
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE))
        return false;
    const UniqueFileHandle file(
        CreateFileW(to.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file)
        return false;
    BYTE byte = 0;
    DWORD done = 0;
    SetFilePointer(file.Get(), offset, nullptr, FILE_BEGIN);
    ReadFile(file.Get(), &byte, 1, &done, nullptr);
    // Inverting all bits changes the byte whatever its value was.
    byte ^= 0xFF;
    // Reading moved the file position on by one, so it has to be set back to overwrite the same
    // byte.
    SetFilePointer(file.Get(), offset, nullptr, FILE_BEGIN);
    const BOOL written = WriteFile(file.Get(), &byte, 1, &done, nullptr);
    return written && done == 1;
}
} // namespace

TEST(TrustedLibrary, SignedByTheMakerIsLoaded)
{
    const std::wstring path = Probe(L"trust_probe.dll");
    // Validity and signer are separate questions, and the loader needs a good answer to both; the
    // refusal cases below fail one or the other.
    EXPECT_TRUE(VerifyFileSignature(KvPath(path.c_str())));
    EXPECT_STREQ(GetFileSignerName(KvPath(path.c_str())).GetString(), L"Corvanti GmbH");

    const UniqueLibrary library(LoadTrustedLibrary(KvPath(path.c_str())));
    ASSERT_TRUE(library.IsValid());
    // Calling into the library shows that it was really loaded as code and not just opened.
    const auto answer = reinterpret_cast<TrustProbeFunction>(GetProcAddress(library.Get(), "TrustProbeAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
}

TEST(TrustedLibrary, EveryBuildOutputIsSignedByTheMaker)
{
    std::vector<CString> outputs;
    ASSERT_TRUE(CollectFiles(CString(ProgramFolder().c_str()), outputs, CString(L"*.exe"), true));
    // Adds to the same list, so the libraries follow the programs already found.
    ASSERT_TRUE(CollectFiles(CString(ProgramFolder().c_str()), outputs, CString(L"*.dll"), true));
    // Guards against an empty success: with few or no files found, the loop below would have
    // nothing to complain about.
    EXPECT_GT(outputs.size(), 8u);
    // Verifying hashes every byte of every output; the files are checked side by side,
    // or the whole build's worth would take minutes.
    std::atomic<size_t> next{0};
    // Guards the failure list only. The list of outputs needs no lock, because the threads merely
    // read it.
    std::mutex failuresLock;
    std::vector<std::wstring> failures;
    auto verify = [&]() {
        // Each fetch of the counter hands out an index once, so no file is checked twice. A thread
        // stops when it draws an index past the end.
        for (size_t i = next++; i < outputs.size(); i = next++)
        {
            const std::wstring path = outputs[i].GetString();
            if (path.find(L"trust_probe_") != std::wstring::npos)
                continue; // the copies made unsigned or signed by others on purpose
            const bool valid = VerifyFileSignature(KvPath(path.c_str()));
            const std::wstring signer = GetFileSignerName(KvPath(path.c_str())).GetString();
            if (!valid || signer != L"Corvanti GmbH")
            {
                const std::lock_guard<std::mutex> lock(failuresLock);
                failures.push_back(path + (valid ? L": signed by \"" + signer + L"\"" : L": no valid signature"));
            }
        }
    };
    // The number of processors may be reported as 0, which gives max(2, min(8, 0)) = 2 threads.
    // With 4 processors there are 4 threads, with 16 there are 8.
    const unsigned workers = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i)
        threads.emplace_back(verify);
    // All threads must have ended before the list is read below without the lock.
    for (std::thread& thread : threads)
        thread.join();
    for (const std::wstring& failure : failures)
        ADD_FAILURE() << std::string(failure.begin(), failure.end());
}

TEST(TrustedLibrary, RefusedFilesAreNotLoadedAndAreLogged)
{
    struct Case
    {
        const wchar_t* file;
        bool signatureValid;
        const wchar_t* signer;
    };
    // The foreign and the wordpart copies carry valid signatures, so they are refused for the
    // signer's name alone; the unsigned one has no name to judge.
    const Case cases[] = {
        {L"trust_probe_unsigned.dll", false, L""},
        {L"trust_probe_foreign.dll", true, L"Foreign Tools Ltd"},
        // The maker's word inside a longer word is not the maker.
        {L"trust_probe_wordpart.dll", true, L"Corvantix Labs"},
    };
    for (const Case& c : cases)
    {
        const std::wstring path = Probe(c.file);
        EXPECT_EQ(VerifyFileSignature(KvPath(path.c_str())), c.signatureValid) << c.file;
        EXPECT_STREQ(GetFileSignerName(KvPath(path.c_str())).GetString(), c.signer) << c.file;

        // Made anew for each case, so that a line logged for an earlier file cannot satisfy this
        // one.
        const TestSupport::TraceLogWatch log;
        EXPECT_EQ(LoadTrustedLibrary(KvPath(path.c_str())), nullptr) << c.file;
        // A null result is not enough: the file must not have stayed loaded in the process either.
        EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr) << c.file;
        EXPECT_TRUE(log.Contains(L"ERROR: FATAL - Not trusted " + path)) << c.file;
    }
}

TEST(TrustedLibrary, TamperedCopyIsRefused)
{
    const TestSupport::SandboxFolder sandbox;
    const std::wstring tampered = sandbox.Path(L"tampered.dll");
    // Past the headers, inside the code: the signature no longer matches.
    ASSERT_TRUE(CopyWithFlippedByte(Probe(L"trust_probe.dll"), tampered, 0x600));
    // One changed byte breaks the hash that was signed, although the certificate in the copy is
    // still the maker's.
    EXPECT_FALSE(VerifyFileSignature(KvPath(tampered.c_str())));
    EXPECT_EQ(LoadTrustedLibrary(KvPath(tampered.c_str())), nullptr);
}

TEST(TrustedLibrary, MissingFileIsLoggedAsNotFound)
{
    const std::wstring path = Probe(L"no_such_probe.dll");
    const TestSupport::TraceLogWatch log;
    EXPECT_EQ(LoadTrustedLibrary(KvPath(path.c_str())), nullptr);
    EXPECT_TRUE(log.Contains(L"ERROR: Not found " + path));
    // A missing file must not be reported as an untrusted one, which would point to the wrong
    // cause.
    EXPECT_FALSE(log.OwnLinesContain(L"Not trusted " + path));
    EXPECT_FALSE(VerifyFileSignature(KvPath(path.c_str())));
    EXPECT_TRUE(GetFileSignerName(KvPath(path.c_str())).IsEmpty());
}

// An outside library the installation may lack is no error, and is noted once;
// one that is there passes the same check as any other.
TEST(TrustedLibrary, AMissingOptionalLibraryIsNotedOnceAtInformationLevel)
{
    const std::wstring path = Probe(L"no_such_optional_probe.dll");
    const TestSupport::TraceLogWatch log;
    EXPECT_EQ(LoadOptionalTrustedLibrary(KvPath(path.c_str())), nullptr);
    // The second request for the same path must fail like the first but add no further line.
    EXPECT_EQ(LoadOptionalTrustedLibrary(KvPath(path.c_str())), nullptr);
    EXPECT_FALSE(log.OwnLinesContain(L"ERROR"));
    const std::wstring noted = L"LOAD DLL: optional library " + path + L" not installed";
    EXPECT_TRUE(log.Contains(noted));
    const std::wstring text = log.NewText();
    // The first and the last place of the text are the same only if it occurs once.
    EXPECT_EQ(text.find(noted), text.rfind(noted)) << "noted once";

    const UniqueLibrary present(LoadOptionalTrustedLibrary(KvPath(Probe(L"trust_probe.dll").c_str())));
    EXPECT_TRUE(present.IsValid());
    // A new watch, so the check concerns the refusal only. Being optional excuses a missing file,
    // not one with the wrong signer.
    const TestSupport::TraceLogWatch refusal;
    EXPECT_EQ(LoadOptionalTrustedLibrary(KvPath(Probe(L"trust_probe_foreign.dll").c_str())), nullptr);
    EXPECT_TRUE(refusal.Contains(L"ERROR: FATAL - Not trusted " + Probe(L"trust_probe_foreign.dll")));
}

TEST(TrustedLibrary, ProgramLibraryIsLoadedFromTheProgramFolderOnly)
{
    const UniqueLibrary library(LoadTrustedProgramLibrary(KvString(L"trust_probe.dll")));
    ASSERT_TRUE(library.IsValid());
    wchar_t loaded[MAX_PATH] = {};
    GetModuleFileNameW(library.Get(), loaded, MAX_PATH);
    // Asks Windows where the library came from, as a valid handle alone would not show the folder.
    EXPECT_EQ(_wcsicmp(loaded, Probe(L"trust_probe.dll").c_str()), 0) << loaded;

    // The function takes a bare file name. A relative step up, a full path, a path from the
    // drive's root and an empty name are all refused.
    for (const wchar_t* outside :
         {L"..\\Altivo\\trust_probe.dll", L"C:\\Altivo\\trust_probe.dll", L"\\Altivo\\trust_probe.dll", L""})
        EXPECT_EQ(LoadTrustedProgramLibrary(KvString(outside)), nullptr) << outside;
}

TEST(TrustedLibrary, SignerWordsMatchWholeWordsOnly)
{
    struct Case
    {
        const wchar_t* signer;
        bool trusted;
    };
    // Case does not matter, and the trusted word may stand anywhere in the name. A blank, hyphen,
    // comma or the end of the text closes a word, so "dunmore-tools" passes. A letter or digit
    // continues it, so "Corvantix", "MyCorvanti" and "corvanti2" do not.
    const Case cases[] = {
        {L"Corvanti GmbH", true},
        {L"CORVANTI GMBH", true},
        {L"corvanti", true},
        {L"Quendra Software", true},
        {L"The Pallor Company", true},
        {L"dunmore-tools", true},
        {L"Tessaly, Inc.", true},
        {L"VELTRANO", true},
        {L"Corvantix Labs", false},
        {L"MyCorvanti Ltd", false},
        {L"Pallorama", false},
        {L"Foreign Tools Ltd", false},
        {L"", false},
        {L"corvanti2 AG", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTrustedSignerName(c.signer), c.trusted) << c.signer;
    EXPECT_FALSE(IsTrustedSignerName(nullptr));
}

TEST(TrustedLibrary, SafeSearchPathSkipsTheCurrentFolderAndPath)
{
    const TestSupport::PlantedSearchFolders planted(Probe(L"trust_probe.dll"), L"planted_probe.dll");
    // Without the planted copies in place, the failed load below would prove nothing.
    ASSERT_TRUE(planted.Ready());
    ASSERT_TRUE(SetSafeDllSearchPath());
    EXPECT_FALSE(UniqueLibrary(LoadLibraryW(L"planted_probe.dll")).IsValid());
    // A library of Windows itself must still be found by its bare name, so the narrower search has
    // not shut out the system folder. The temporary owner releases it at once.
    EXPECT_TRUE(UniqueLibrary(LoadLibraryW(L"version.dll")).IsValid());
}
