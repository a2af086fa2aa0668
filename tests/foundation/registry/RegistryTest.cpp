// CRegistry against Wine's real registry, in test keys that each test creates
// and removes.
#include "foundation/registry/Registry.h"
#include "foundation/registry/RegistryValues.h"
#include "foundation/registry/RunKey.h"
#include "tests/foundation/SystemTestSupport.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include "platform/Handles.h"
#include <string>
#include <vector>

namespace
{
// A key of its own below HKCU (or below the given root, in the given view),
// removed with everything in it when the test ends.
class TestKey
{
  public:
    explicit TestKey(HKEY root = HKEY_CURRENT_USER, REGSAM view = 0) : m_sandbox(root, view), m_root(root), m_view(view)
    {
    }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    const std::wstring& Path() const { return m_sandbox.Path(); }
    KvString KvPath() const { return KvString(Path().c_str()); }

    // The raw value as the registry holds it.
    bool Raw(const wchar_t* name, DWORD& type, std::vector<BYTE>& data) const
    {
        return SystemTest::ReadRawValue(m_root, Path(), name, m_view, type, data);
    }
    void SetRaw(const wchar_t* name, DWORD type, const void* data, DWORD size) const
    {
        RegSetKeyValueW(m_root, Path().c_str(), name, type, data, size);
    }
    bool HasSubKey(const std::wstring& relative) const
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(m_root, (Path() + L"\\" + relative).c_str(), 0, KEY_READ | m_view, &key) != ERROR_SUCCESS)
            return false;
        return true;
    }

  private:
    TestSupport::RegistrySandbox m_sandbox;
    HKEY m_root;
    REGSAM m_view;
};

KvString K(const wchar_t* text)
{
    return KvString(text);
}
} // namespace

TEST(Registry, ValuesRoundTripInTheirStoredForms)
{
    const TestKey key;
    CRegistry registry(false);
    ASSERT_TRUE(registry.SetKey(key.KvPath(), false));

    ASSERT_TRUE(registry.WriteDword(K(L"dword"), 0xDEADBEEF));
    ASSERT_TRUE(registry.WriteBool(K(L"on"), true));
    ASSERT_TRUE(registry.WriteBool(K(L"off"), false));
    ASSERT_TRUE(registry.WriteInt64(K(L"int64"), -1234567890123LL));
    ASSERT_TRUE(registry.WriteString(K(L"text"), K(L"Grüße")));
    ASSERT_TRUE(registry.WriteString(K(L"empty"), K(L"")));

    EXPECT_EQ(registry.ReadDword(K(L"dword"), 0), 0xDEADBEEFu);
    EXPECT_TRUE(registry.ReadBool(K(L"on"), false));
    EXPECT_FALSE(registry.ReadBool(K(L"off"), true));
    EXPECT_EQ(registry.ReadInt64(K(L"int64"), 0), -1234567890123LL);
    EXPECT_STREQ(registry.ReadString(K(L"text"), K(L"default")).GetString(), L"Grüße");
    EXPECT_STREQ(registry.ReadString(K(L"empty"), K(L"default")).GetString(), L"");

    struct Layout
    {
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> bytes;
    };
    const INT64 int64 = -1234567890123LL;
    const Layout layouts[] = {
        {L"dword", REG_DWORD, {0xEF, 0xBE, 0xAD, 0xDE}},
        {L"on", REG_BINARY, {1}},
        {L"off", REG_BINARY, {0}},
        {L"int64", REG_BINARY,
         std::vector<BYTE>(reinterpret_cast<const BYTE*>(&int64), reinterpret_cast<const BYTE*>(&int64) + 8)},
        // Written without a terminating zero (Wine's registry adds one; Windows keeps the bytes as given).
        {L"text", REG_SZ, {'G', 0, 'r', 0, 0xFC, 0, 0xDF, 0, 'e', 0}},
        {L"empty", REG_SZ, {}},
    };
    for (const Layout& layout : layouts)
    {
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_TRUE(key.Raw(layout.name, type, data)) << layout.name;
        if (type == REG_SZ && data.size() == layout.bytes.size() + 2 && data[data.size() - 1] == 0 &&
            data[data.size() - 2] == 0)
            data.resize(layout.bytes.size());
        EXPECT_EQ(type, layout.type) << layout.name;
        EXPECT_EQ(data, layout.bytes) << layout.name;
        EXPECT_EQ(registry.GetValueType(K(layout.name)), layout.type) << layout.name;
    }
    EXPECT_EQ(registry.GetValueType(K(L"missing")), 0u);
}

TEST(Registry, ReadsCheckSizeAndType)
{
    const TestKey key;
    const double pi = 3.25;
    const BYTE two = 2;
    const DWORD four = 4;
    const INT64 eight = 8;
    key.SetRaw(L"double", REG_BINARY, &pi, sizeof pi);
    key.SetRaw(L"two", REG_BINARY, &two, 1);
    key.SetRaw(L"four", REG_DWORD, &four, sizeof four);
    key.SetRaw(L"eight", REG_BINARY, &eight, sizeof eight);
    key.SetRaw(L"expand", REG_EXPAND_SZ, L"%WINDIR%\\x", sizeof L"%WINDIR%\\x");

    CRegistry registry(true);
    ASSERT_TRUE(registry.SetKey(key.KvPath(), false));
    EXPECT_EQ(registry.ReadDouble(K(L"double"), 0.5), 3.25);
    EXPECT_TRUE(registry.ReadBool(K(L"two"), false)) << "any non-zero byte is true";
    EXPECT_TRUE(registry.ReadBool(K(L"missing"), true));
    EXPECT_FALSE(registry.ReadBool(K(L"four"), false)) << "longer than one byte: the default";
    EXPECT_EQ(registry.ReadDword(K(L"eight"), 77), 77u) << "longer than four bytes: the default";
    EXPECT_EQ(registry.ReadDword(K(L"two"), 77), 2u) << "a shorter value is read, the type is not checked";
    EXPECT_EQ(registry.ReadInt64(K(L"four"), 5), 4);
    EXPECT_STREQ(registry.ReadString(K(L"four"), K(L"default")).GetString(), L"default");
    EXPECT_STREQ(registry.ReadString(K(L"expand"), K(L"default")).GetString(), L"%WINDIR%\\x");
    EXPECT_STREQ(registry.ReadString(K(L"missing"), K(L"default")).GetString(), L"default");
}

TEST(Registry, KeySelection)
{
    const TestKey key;
    CRegistry registry(false);
    EXPECT_FALSE(registry.HasKey());
    ASSERT_TRUE(registry.SetKey(KvString((L"\\\\" + key.Path()).c_str()), false));
    EXPECT_STREQ(registry.GetKeyPath().GetString(), key.Path().c_str());

    // A missing key is not selected without create; the selection stays.
    EXPECT_FALSE(registry.SetKey(KvString((key.Path() + L"\\missing").c_str()), false));
    EXPECT_EQ(registry.GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(registry.GetKeyPath().GetString(), key.Path().c_str());
    EXPECT_FALSE(key.HasSubKey(L"missing"));

    ASSERT_TRUE(registry.SetKey(KvString((key.Path() + L"\\made\\deep").c_str()), true));
    EXPECT_TRUE(key.HasSubKey(L"made\\deep"));

    EXPECT_TRUE(registry.SetKey(K(L""), false));
    EXPECT_FALSE(registry.HasKey());
}

TEST(Registry, RootKeysAndViews)
{
    CRegistry registry(false);
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS})
        EXPECT_TRUE(registry.SetRootKey(root));
    for (HKEY other : {HKEY_CURRENT_CONFIG, HKEY_PERFORMANCE_DATA, reinterpret_cast<HKEY>(0x1234), HKEY(nullptr)})
        EXPECT_FALSE(registry.SetRootKey(other));

    // The root stayed HKEY_USERS: a key of HKCU is not found below it.
    const TestKey user;
    EXPECT_FALSE(registry.SetKey(user.KvPath(), false));

    // The 32-bit view lands in Wow6432Node on 64-bit Windows; 2 is our own view again.
    const TestKey machine32(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
    ASSERT_TRUE(registry.SetRootKey(HKEY_LOCAL_MACHINE));
    registry.SetView(7); // changes nothing
    EXPECT_FALSE(registry.SetKey(machine32.KvPath(), false));
    registry.SetView(0);
    ASSERT_TRUE(registry.SetKey(machine32.KvPath(), false));
    ASSERT_TRUE(registry.WriteDword(K(L"view"), 32));
    UniqueKey wow;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (L"SOFTWARE\\Wow6432Node\\" + machine32.Path().substr(9)).c_str(), 0,
                            KEY_READ | KEY_WOW64_64KEY, wow.Receive()),
              ERROR_SUCCESS);
    registry.SetView(1);
    EXPECT_EQ(registry.ReadDword(K(L"view"), 0), 0u);
    registry.SetView(2);
    EXPECT_EQ(registry.ReadDword(K(L"view"), 0), 0u);
}

TEST(Registry, NothingIsWrittenWithoutASelectedKey)
{
    const TestSupport::TraceLogWatch log;
    const std::wstring name = L"AltivoRootProbe" + std::to_wstring(GetCurrentProcessId());
    CRegistry registry(false);
    EXPECT_FALSE(registry.WriteBool(KvString(name.c_str()), true));
    EXPECT_FALSE(registry.WriteDword(KvString(name.c_str()), 1));
    EXPECT_FALSE(registry.WriteString(KvString(name.c_str()), K(L"x")));
    EXPECT_FALSE(registry.WriteInt64(KvString(name.c_str()), 1));
    EXPECT_NE(RegQueryValueExW(HKEY_CURRENT_USER, name.c_str(), nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(log.Contains(L"no key selected, value " + name + L" not written"));
    EXPECT_EQ(registry.ReadDword(K(L"Anything"), 5), 5u);
    EXPECT_EQ(registry.GetValueType(K(L"Anything")), 0u);
}

TEST(Registry, WriteToAVanishedKeyFailsAndCreatesNothing)
{
    const TestKey key;
    CRegistry registry(false);
    ASSERT_TRUE(registry.SetKey(KvString((key.Path() + L"\\gone").c_str()), true));
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, (key.Path() + L"\\gone").c_str()), ERROR_SUCCESS);
    EXPECT_FALSE(registry.WriteBool(K(L"flag"), true));
    EXPECT_FALSE(key.HasSubKey(L"gone"));
    EXPECT_TRUE(registry.ReadBool(K(L"flag"), true));
}

TEST(Registry, DeleteKey)
{
    const TestKey key;
    CRegistry registry(false);
    EXPECT_TRUE(registry.DeleteKey(KvString((key.Path() + L"\\missing").c_str())));
    ASSERT_TRUE(registry.SetKey(KvString((key.Path() + L"\\parent\\child").c_str()), true));
    EXPECT_FALSE(registry.DeleteKey(KvString((key.Path() + L"\\parent").c_str()))) << "sub-keys are not removed";
    EXPECT_TRUE(key.HasSubKey(L"parent"));
    EXPECT_TRUE(registry.DeleteKey(KvString((key.Path() + L"\\parent\\child").c_str())));
    EXPECT_FALSE(key.HasSubKey(L"parent\\child"));
    EXPECT_FALSE(registry.DeleteKey(K(L"")));
}

TEST(Registry, KeyExistsDeleteValueAndTypedWrites)
{
    const TestKey key;
    CRegistry registry(true);
    EXPECT_TRUE(registry.KeyExists(key.KvPath()));
    EXPECT_TRUE(registry.KeyExists(KvString((L"\\" + key.Path()).c_str())));
    EXPECT_FALSE(registry.KeyExists(KvString((key.Path() + L"\\missing").c_str())));
    EXPECT_FALSE(registry.KeyExists(key.KvPath(), HKEY_LOCAL_MACHINE)) << "another root is asked";

    ASSERT_TRUE(registry.SetKey(key.KvPath(), false));
    const wchar_t expand[] = L"%TEMP%\\x";
    ASSERT_TRUE(registry.WriteTyped(K(L"Expand"), REG_EXPAND_SZ, expand, sizeof expand));
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(key.Raw(L"Expand", type, data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(data.size(), sizeof expand);

    EXPECT_TRUE(registry.DeleteValue(K(L"Expand")));
    EXPECT_FALSE(registry.ValueExists(K(L"Expand")));
    EXPECT_FALSE(registry.DeleteValue(K(L"Expand")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(key.HasSubKey(L"")) << "the key itself stays";
}

TEST(RunKey, ValueLosesItsFirstAndLastCharacter)
{
    constexpr const wchar_t* kRun = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::wstring quoted = L"AltivoTestQuoted" + std::to_wstring(GetCurrentProcessId());
    const std::wstring bare = L"AltivoTestBare" + std::to_wstring(GetCurrentProcessId());
    const wchar_t quotedPath[] = L"\"C:\\Altivo\\Tray.exe\"";
    const wchar_t barePath[] = L"C:\\Altivo\\Tray.exe";
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kRun, quoted.c_str(), REG_SZ, quotedPath, sizeof quotedPath),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kRun, bare.c_str(), REG_SZ, barePath, sizeof barePath),
              ERROR_SUCCESS);

    EXPECT_STREQ(GetRunKeyValue(KvString(quoted.c_str())).GetString(), L"C:\\Altivo\\Tray.exe");
    EXPECT_STREQ(GetRunKeyValue(KvString(bare.c_str())).GetString(), L":\\Altivo\\Tray.ex");
    EXPECT_STREQ(GetRunKeyValue(K(L"AltivoTestNoSuchValue")).GetString(), L"");

    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kRun, quoted.c_str());
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kRun, bare.c_str());
}

TEST(RegistryValues, WriteReportsCreatedOrExistingKey)
{
    const TestKey key;
    const CString path((key.Path() + L"\\strings").c_str());
    EXPECT_EQ(RegWriteStringValue(HKEY_CURRENT_USER, path, CString(L"name"), CString(L"first"), true), 0);
    EXPECT_EQ(RegWriteStringValue(HKEY_CURRENT_USER, path, CString(L"name"), CString(L"second"), true), 1);
    DWORD type = 0;
    UniqueKey opened;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.GetString(), 0, KEY_READ, opened.Receive()), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(opened.Get(), L"name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, sizeof L"second") << "stored with its terminating zero";
    EXPECT_STREQ(RegReadStringValue(opened.Get(), CString(L"name")).GetString(), L"second");

    // The 32-bit view is a different key on 64-bit Windows.
    const TestKey machine(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
    const CString machinePath(machine.Path().c_str());
    EXPECT_EQ(RegWriteStringValue(HKEY_LOCAL_MACHINE, machinePath, CString(L"v"), CString(L"32"), false), 1);
    EXPECT_EQ(RegWriteStringValue(HKEY_LOCAL_MACHINE, machinePath, CString(L"v"), CString(L"64"), true), 0);
}

TEST(RegistryValues, HexPairsAreReadAtEveryThirdPosition)
{
    struct Case
    {
        const wchar_t* text;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {L"0a,1b,2c", {0x0a, 0x1b, 0x2c}},
        {L"FF-00 7f", {0xff, 0x00, 0x7f}},
        {L"0a,1b,", {0x0a, 0x1b, 0x00}}, // a trailing separator names one more, empty pair
        {L"", {0x00}},
        {L"a", {0x0a}},
        {L"0a1b2c", {0x0a, 0xb2, 0x00}}, // without separators the pairs are misread
        {L"zz,4", {0x00, 0x04}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexPairsToBytes(CString(c.text)), c.bytes) << c.text;
}

TEST(RegistryValues, BinaryAndDwordWritersReportTheKeyAndThePreviousValue)
{
    const TestKey key;
    const CString binaryPath((key.Path() + L"\\binary").c_str());
    EXPECT_EQ(RegWriteBinaryFromHex(HKEY_CURRENT_USER, binaryPath, CString(L"data"), CString(L"0a,1b,2c"), true), 0);
    EXPECT_EQ(RegWriteBinaryFromHex(HKEY_CURRENT_USER, binaryPath, CString(L"data"), CString(L"ff,"), true), 1);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(SystemTest::ReadRawValue(HKEY_CURRENT_USER, key.Path() + L"\\binary", L"data", 0, type, data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(data, (std::vector<BYTE>{0xff, 0x00}));

    const CString dwordPath((key.Path() + L"\\dword").c_str());
    struct Step
    {
        const wchar_t* name;
        DWORD value;
        int result;
        DWORD previous;
    };
    const Step steps[] = {
        {L"count", 7, 0, 7}, // a new key: the written value comes back
        {L"count", 9, 1, 7}, // the value read before the write
        {L"other", 3, 1, 0}, // an existing key without the value
        {L"count", 11, 1, 9},
    };
    for (const Step& step : steps)
    {
        DWORD previous = 12345;
        EXPECT_EQ(RegWriteDwordValue(HKEY_CURRENT_USER, dwordPath, CString(step.name), step.value, previous, true),
                  step.result)
            << step.name << " " << step.value;
        EXPECT_EQ(previous, step.previous) << step.name << " " << step.value;
    }
    ASSERT_TRUE(SystemTest::ReadRawValue(HKEY_CURRENT_USER, key.Path() + L"\\dword", L"count", 0, type, data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(data, (std::vector<BYTE>{11, 0, 0, 0}));

    // No key can be made below a root that is no key.
    DWORD previous = 5;
    const HKEY noRoot = reinterpret_cast<HKEY>(static_cast<INT_PTR>(0x7654));
    EXPECT_EQ(RegWriteDwordValue(noRoot, dwordPath, CString(L"count"), 1, previous, true), -1);
    EXPECT_EQ(RegWriteBinaryFromHex(noRoot, binaryPath, CString(L"data"), CString(L"01"), true), -1);

    // The flag picks the view: the 32-bit write lands where the 32-bit sandbox is.
    const TestKey machine(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
    const CString machinePath(machine.Path().c_str());
    EXPECT_EQ(RegWriteDwordValue(HKEY_LOCAL_MACHINE, machinePath, CString(L"v"), 32, previous, false), 1);
    EXPECT_EQ(RegWriteBinaryFromHex(HKEY_LOCAL_MACHINE, machinePath, CString(L"b"), CString(L"20"), false), 1);
    EXPECT_EQ(RegWriteDwordValue(HKEY_LOCAL_MACHINE, machinePath, CString(L"v"), 64, previous, true), 0);
    EXPECT_EQ(previous, 64u);
}

TEST(RegistryValues, ReadsByType)
{
    const TestKey key;
    const DWORD number = 4096;
    const BYTE binary[] = {1, 2, 3};
    key.SetRaw(L"sz", REG_SZ, L"text", sizeof L"text");
    key.SetRaw(L"unterminated", REG_SZ, L"abc", 3 * sizeof(wchar_t));
    key.SetRaw(L"expand", REG_EXPAND_SZ, L"%WINDIR%\\x", sizeof L"%WINDIR%\\x");
    key.SetRaw(L"dword", REG_DWORD, &number, sizeof number);
    key.SetRaw(L"numeric", REG_SZ, L"1234", sizeof L"1234");
    key.SetRaw(L"binary", REG_BINARY, binary, sizeof binary);
    // Texts at and beyond the room of the first read, which are read again whole.
    const std::wstring edge(255, L'e'); // with its terminator, exactly that room
    const std::wstring full(256, L'f'); // stored without a terminator: the room and nothing more
    const std::wstring longer(300, L'l');
    key.SetRaw(L"edge", REG_SZ, edge.c_str(), static_cast<DWORD>((edge.size() + 1) * sizeof(wchar_t)));
    key.SetRaw(L"full", REG_SZ, full.c_str(), static_cast<DWORD>(full.size() * sizeof(wchar_t)));
    key.SetRaw(L"longer", REG_SZ, longer.c_str(), static_cast<DWORD>((longer.size() + 1) * sizeof(wchar_t)));

    UniqueKey opened;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.Path().c_str(), 0, KEY_READ, opened.Receive()), ERROR_SUCCESS);
    wchar_t windows[MAX_PATH] = {};
    GetEnvironmentVariableW(L"WINDIR", windows, MAX_PATH);
    EXPECT_STREQ(RegReadStringValue(opened.Get(), CString(L"sz")).GetString(), L"text");
    EXPECT_STREQ(RegReadStringValue(opened.Get(), CString(L"unterminated")).GetString(), L"abc");
    EXPECT_EQ(std::wstring(RegReadStringValue(opened.Get(), CString(L"expand")).GetString()),
              std::wstring(windows) + L"\\x");
    EXPECT_STREQ(RegReadStringValue(opened.Get(), CString(L"dword")).GetString(), L"4096");
    EXPECT_STREQ(RegReadStringValue(opened.Get(), CString(L"binary")).GetString(), L"");
    EXPECT_STREQ(RegReadStringValue(opened.Get(), CString(L"missing")).GetString(), L"");
    EXPECT_EQ(RegReadDwordValue(opened.Get(), CString(L"dword")), 4096u);
    EXPECT_EQ(RegReadDwordValue(opened.Get(), CString(L"numeric")), 1234u);
    EXPECT_EQ(RegReadDwordValue(opened.Get(), CString(L"binary")), 0u);
    EXPECT_EQ(RegReadDwordValue(opened.Get(), CString(L"missing")), 0u);
    EXPECT_STREQ(RegReadStringValue(nullptr, CString(L"sz")).GetString(), L"");
    EXPECT_EQ(RegReadStringText(opened.Get(), L"edge"), edge);
    EXPECT_EQ(RegReadStringText(opened.Get(), L"full"), full);
    EXPECT_EQ(RegReadStringText(opened.Get(), L"longer"), longer);
    // The standard text and the class library's are the same reading.
    for (const wchar_t* name : {L"sz", L"unterminated", L"expand", L"dword", L"binary", L"missing", L"longer"})
        EXPECT_EQ(RegReadStringText(opened.Get(), name), RegReadStringValue(opened.Get(), CString(name)).GetString())
            << name;
    EXPECT_EQ(RegReadStringText(nullptr, L"sz"), L"");
}
