// Whether a file is a 64-bit program, from its headers: the two builds of one
// probe program, a text file, and headers cut or damaged in each field the rule reads.
#include "foundation/system/ExecutableKind.h"
#include "foundation/system/FolderTools.h"

#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using TestSupport::ProgramFolder;
using TestSupport::SandboxFolder;

namespace
{
// A minimal header: "MZ", the PE offset at 0x3C, "PE\0\0" and the machine there.
std::vector<unsigned char> Header(size_t size, uint32_t peOffset, uint16_t machine, const char* signature = "PE")
{
    // The size must be at least 0x40, because the offset field takes the four bytes from 0x3C.
    std::vector<unsigned char> bytes(size, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    std::memcpy(&bytes[0x3C], &peOffset, sizeof(peOffset));
    // Signature and machine need six bytes. With offset 0x7FFFFFF0 they lie far beyond 512 bytes,
    // so only "MZ" and the offset itself are written.
    if (peOffset + 6 <= size)
    {
        // Only the letters are copied; the two zero bytes after them come from the zero-filled
        // buffer.
        std::memcpy(&bytes[peOffset], signature, std::strlen(signature));
        std::memcpy(&bytes[peOffset + 4], &machine, sizeof(machine));
    }
    return bytes;
}
} // namespace

TEST(ExecutableKind, BothBuildsOfOneProgramAndAText)
{
    const std::wstring fixtures = ProgramFolder() + L"fixtures\\pe\\";
    EXPECT_TRUE(Is64BitExecutable(fixtures + L"pe_probe64.exe"));
    EXPECT_FALSE(Is64BitExecutable(fixtures + L"pe_probe32.exe"));
    SandboxFolder folder;
    // 600 bytes exceed the 376 that suffice for an accepted header in the next test, so the
    // content and not the length must lead to the refusal.
    EXPECT_FALSE(Is64BitExecutable(folder.Create(L"notes.txt", std::string(600, 'x'))));
    EXPECT_FALSE(Is64BitExecutable(folder.Path(L"missing.exe")));
}

TEST(ExecutableKind, HeaderRules)
{
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        bool is64;
    };
    std::vector<unsigned char> noMz = Header(512, 0x80, 0x8664);
    noMz[0] = 'Z';
    // The length rule is offset plus 248: with 0x80 that makes 376 bytes, so 376 are accepted and
    // 375 refused. In the 128-byte row the signature and machine are present, but 0x40 plus 248 is
    // 312, so it is refused for its length alone.
    const Case cases[] = {
        {"AMD64", Header(512, 0x80, 0x8664), true},
        {"IA64", Header(512, 0x80, 0x200), true},
        {"i386", Header(512, 0x80, 0x14C), false},
        {"no MZ", noMz, false},
        {"not PE", Header(512, 0x80, 0x8664, "NE"), false},
        {"128 bytes only", Header(128, 0x40, 0x8664), false},
        {"header plus 248 just inside", Header(0x80 + 248, 0x80, 0x8664), true},
        {"header plus 248 beyond", Header(0x80 + 247, 0x80, 0x8664), false},
        {"offset beyond the bytes", Header(512, 0x7FFFFFF0, 0x8664), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPe64Header(c.bytes.data(), c.bytes.size()), c.is64) << c.name;
    EXPECT_FALSE(IsPe64Header(nullptr, 0));
}

TEST(FolderTools, GetFolderSizeAddsToTheCounter)
{
    SandboxFolder folder;
    folder.Create(L"a.bin", "123");
    folder.Create(L"b.bin", "12345");
    folder.Create(L"sub\\c.bin", "1234567");
    // Starting at 100 shows that the size is added and not assigned: 3 + 5 bytes make 108, and the
    // 7 bytes in the sub-folder stay out until the deep call, which gives 15.
    uint64_t flat = 100;
    GetFolderSize(folder.Path(), flat, false);
    EXPECT_EQ(flat, 108u);
    uint64_t deep = 0;
    GetFolderSize(folder.Path(), deep, true);
    EXPECT_EQ(deep, 15u);
    uint64_t none = 0;
    GetFolderSize(folder.Path(L"missing\\"), none, true);
    EXPECT_EQ(none, 0u);
}
