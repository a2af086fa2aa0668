// The program and file-type reference tests on fixture files and a registry sandbox.
#include "modules/regscrub/categories/ReferenceTests.h"
#include "tests/modules/regscrub/ScanSandbox.h"

#include "tests/support/GoldenFile.h"

#include <gtest/gtest.h>

using namespace regscrub;
using namespace regscrub_test;

namespace
{

// Gives each test a fresh registry and file sandbox, one program and one DLL that count as
// present, and the access rights that both Open and the tested functions use.
class ReferenceTestsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The engine must be up before its rights are read. A fatal failure in SetUp makes
        // GoogleTest skip the test body, so no test runs on a half-built sandbox.
        ASSERT_TRUE(sandbox.InitEngine());
        app = sandbox.Present(L"live\\app.exe");
        dll = sandbox.Present(L"live\\lib.dll");
        rights = sandbox.engine.ReadRights();
    }

    // Opens a sandbox key for the check functions that take a handle. The fixture keeps ownership,
    // and each call releases the key of the call before, so a returned handle is good only until
    // the next Open.
    [[nodiscard]] HKEY Open(const std::wstring& key)
    {
        opened.Reset();
        RegOpenKeyExW(HKEY_CURRENT_USER, sandbox.registry.Below(key).c_str(), 0, rights, opened.Receive());
        return opened.Get();
    }

    ScanSandbox sandbox;
    std::wstring app;
    std::wstring dll;
    REGSAM rights = 0;
    UniqueKey opened;
};

} // namespace

TEST_F(ReferenceTestsTest, ProgramReferencesInTheirForms)
{
    const std::wstring gone = sandbox.Missing(L"gone\\prog.exe");
    const std::wstring goneDll = sandbox.Missing(L"gone\\lib.dll");
    // PlainForm takes the text as a bare path. CommandLineForm must first cut away quotes,
    // arguments, a leading @ and a trailing resource number such as ",-101". For rundll32 the DLL
    // before the comma is what counts: with the missing lib.dll the reference is a miss although
    // rundll32.exe itself exists. The rundll32 rows vary the spelling, with a path, without one
    // and without the extension.
    const struct
    {
        std::wstring text;
        int form;
        bool found; // not a proven miss
    } cases[] = {
        {app, PlainForm, true},
        {gone, PlainForm, false},
        {L"relative\\prog.exe", PlainForm, true}, // cannot be told: never a problem
        {L"\"" + app + L"\" \"%1\"", CommandLineForm, true},
        {L"\"" + gone + L"\" /S", CommandLineForm, false},
        {gone + L" /S", CommandLineForm, false},
        {dll + L",-101", CommandLineForm, true},
        {L"@" + dll + L",-101", CommandLineForm, true},
        {L"@" + goneDll + L",-101", CommandLineForm, false},
        {L"rundll32.exe " + dll + L",Entry", CommandLineForm, true},
        {L"rundll32.exe " + goneDll + L",Entry", CommandLineForm, false},
        {L"RunDll32 " + dll + L",Entry argument", CommandLineForm, true},
        {L"%SystemRoot%\\System32\\rundll32.exe " + goneDll + L",Entry", CommandLineForm, false},
        {L"%SystemRoot%\\System32\\rundll32.exe " + dll + L",Entry", CommandLineForm, true},
        {L"%SystemRoot%\\system32\\notepad.exe %1", CommandLineForm, true},
    };
    for (const auto& test : cases)
    {
        // Only ReferenceMissing counts as a miss. Any other result, including the one for a
        // relative path that cannot be resolved, passes as found, so an uncertain reference is not
        // reported.
        EXPECT_EQ(TestProgramReference(test.text, true, test.form) != ReferenceMissing, test.found) << Utf8(test.text);
    }
    // The resolved path is written back.
    wchar_t text[MAX_PATH] = {};
    lstrcpyW(text, (L"\"" + app + L"\" -x").c_str());
    // This overload takes a buffer and its size and replaces the command line in it: the quoted
    // path with -x goes in, and the bare program path comes out. The comparison ignores case, as
    // Windows paths do.
    EXPECT_NE(TestProgramReference(text, MAX_PATH, true, CommandLineForm), ReferenceMissing);
    EXPECT_EQ(lstrcmpiW(text, app.c_str()), 0) << Utf8(text);
}

TEST_F(ReferenceTestsTest, ProgIdsApplicationsAndExplorerRecords)
{
    const std::wstring classes = std::wstring(kMachineClasses) + L"\\";
    // A null value name writes the key's default value, which is where Windows looks for the
    // command of a verb.
    sandbox.SetString(classes + L"zzverb\\shell\\open\\command", nullptr, L"\"" + app + L"\" \"%1\"");
    sandbox.SetString(classes + L"zzdead\\shell\\open\\command", nullptr, sandbox.Missing(L"gone\\x.exe") + L" %1");
    sandbox.SetString(classes + L"zzicon\\DefaultIcon", nullptr, dll + L",3");
    sandbox.SetString(classes + L"zzname", L"FriendlyTypeName", L"@zz.dll,-1");
    // This ProgID has no command key, only a DDE application name. The name leads to a present
    // program through the App Paths entry written next, and that is enough for the verb bit.
    sandbox.SetString(classes + L"zzdde\\shell\\open\\ddeexec\\Application", nullptr, L"zzapp.exe");
    sandbox.SetString(std::wstring(kAppPaths) + L"\\zzapp.exe", nullptr, app);

    // Each ProgID above carries a single kind of evidence, so each result is a single bit. A verb
    // whose program is gone gives 0, the same as a ProgID that does not exist.
    const struct
    {
        const wchar_t* progId;
        int bits;
    } progIds[] = {
        {L"zzverb", ProgIdBits::kVerb}, {L"zzdead", 0},
        {L"zzicon", ProgIdBits::kIcon}, {L"zzname", ProgIdBits::kFriendlyName},
        {L"zzdde", ProgIdBits::kVerb},  {L"NoSuchProgId", 0},
    };
    for (const auto& test : progIds)
    {
        EXPECT_EQ(CheckProgId(sandbox.engine, rights, test.progId), test.bits) << Utf8(test.progId);
    }

    // An empty NoOpenWith makes an application registered even without its program.
    sandbox.SetString(L"HKEY_CLASSES_ROOT\\Applications\\zzwith.exe", L"NoOpenWith", L"");
    EXPECT_EQ(CheckRegisteredApplication(sandbox.engine, rights, L"zzwith.exe"), 17);
    EXPECT_NE(CheckRegisteredApplication(sandbox.engine, rights, L"zzapp.exe"), 0);
    EXPECT_EQ(CheckRegisteredApplication(sandbox.engine, rights, sandbox.Missing(L"gone\\x.exe").c_str()), 0);

    const std::wstring exts = std::wstring(kFileExts) + L"\\";
    // MRUList names a value "a" that is never written, so there is no program to judge and the
    // result is neither valid nor invalid.
    sandbox.SetString(exts + L".a\\OpenWithList", L"MRUList", L"a");
    EXPECT_EQ(CheckOpenWithList(sandbox.engine, Open(exts + L".a\\OpenWithList"), rights), 0);
    // A UserChoice may point to an application or to a ProgID. This one names the zzapp.exe
    // registered above, while the next one names zzdead, whose command leads to a missing file.
    sandbox.SetString(exts + L".b\\UserChoice", L"Progid", L"Applications\\zzapp.exe");
    EXPECT_EQ(CheckUserChoice(sandbox.engine, Open(exts + L".b\\UserChoice"), rights), kValidProgramFound);
    sandbox.SetString(exts + L".c\\UserChoice", L"Progid", L"zzdead");
    EXPECT_EQ(CheckUserChoice(sandbox.engine, Open(exts + L".c\\UserChoice"), rights), kInvalidProgramFound);
    sandbox.SetString(exts + L".d\\OpenWithList", L"a", sandbox.Missing(L"gone\\x.exe"));
    sandbox.SetString(exts + L".d\\OpenWithList", L"b", L"zzapp.exe");
    // Each letter of MRUList names one value of the key. Here "a" is missing and "b" is present,
    // so the record as a whole must report both flags together.
    sandbox.SetString(exts + L".d\\OpenWithList", L"MRUList", L"ab");
    const std::wstring record = sandbox.registry.Below(exts + L".d");
    EXPECT_EQ(CheckExplorerFileExt(sandbox.engine, HKEY_CURRENT_USER, rights, record.c_str()),
              kValidProgramFound | kInvalidProgramFound);
}

TEST_F(ReferenceTestsTest, ContentTypeLookupsAndKnownTypes)
{
    const std::wstring type = L"\\MIME\\Database\\Content Type\\application/x-zz";
    sandbox.SetString(std::wstring(kUserClasses) + type, L"Extension", L".user");
    sandbox.SetString(std::wstring(kMachineClasses) + type, L"Extension", L".machine");
    sandbox.SetString(std::wstring(kUserClasses) + type, L"CLSID", L"{ZZ}");
    sandbox.SetString(std::wstring(kUserClasses) + L"\\CLSID\\{ZZ}\\InprocServer32", nullptr, dll);
    sandbox.SetString(std::wstring(kMachineClasses) + L"\\CLSID\\{YY}\\InprocServer32", nullptr, dll);
    // The last root that has the value wins.
    EXPECT_EQ(GetContentTypeExtension(sandbox.engine, rights, L"application/x-zz"), L".machine");
    // Only the user's root has a CLSID value. A later root without the value must not wipe out
    // what an earlier one supplied.
    EXPECT_EQ(GetContentTypeClsid(sandbox.engine, rights, L"application/x-zz"), L"{ZZ}");
    EXPECT_EQ(GetContentTypeExtension(sandbox.engine, rights, L"application/x-none"), L"");
    // Every classes root is asked; the user's registration comes first.
    sandbox.SetString(std::wstring(kMachineClasses) + L"\\CLSID\\{ZZ}\\InprocServer32", nullptr, L"machine.dll");
    // {XX} exists only in the 32-bit branch of the machine's classes, so finding it shows that
    // this branch is searched as well.
    sandbox.SetString(std::wstring(kHklm) + L"SOFTWARE\\Wow6432Node\\Classes\\CLSID\\{XX}\\InprocServer32", nullptr,
                      dll);
    EXPECT_EQ(GetInprocServerOfClsid(sandbox.engine, rights, L"{ZZ}"), dll);
    EXPECT_EQ(GetInprocServerOfClsid(sandbox.engine, rights, L"{YY}"), dll);
    EXPECT_EQ(GetInprocServerOfClsid(sandbox.engine, rights, L"{XX}"), dll);
    EXPECT_EQ(GetInprocServerOfClsid(sandbox.engine, rights, L"{WW}"), L"");

    // The result is the row number in the table, counted from 1, so that 0 can stand for an
    // unknown type. Inserting a row in the middle would shift the numbers expected here.
    EXPECT_EQ(IsKnownContentType(L"TEXT/Plain"), 1);
    EXPECT_EQ(IsKnownContentType(L"application/x-msdownload"), 35);
    EXPECT_EQ(IsKnownContentType(L"application/x-zz"), 0);
    EXPECT_EQ(IsKnownPerceivedType(L"Images/Video"), 21);
    // The values Windows writes follow the old rows, which keep their numbers.
    EXPECT_EQ(IsKnownPerceivedType(L"image"), 22);
    EXPECT_EQ(IsKnownPerceivedType(L"Contacts"), 26);
    EXPECT_EQ(IsKnownPerceivedType(L"system"), 2);
    EXPECT_EQ(IsKnownPerceivedType(L""), 0);
}
