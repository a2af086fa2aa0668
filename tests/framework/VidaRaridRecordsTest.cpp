// The records of the vidararid tasks: the entry and descriptor documents
// against golden files, and the entry reader on the texts a host may send back.
#include "framework/vidararid/VidaRaridRecords.h"
#include "foundation/text/TextConversion.h"
#include "tests/framework/VidaRaridTestData.h"
#include "tests/support/GoldenFile.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The byte form (one UTF-8 byte per character) as the bytes it stands for.
std::string Bytes(const CString& byteForm)
{
    return TextToAnsi(byteForm);
}

CString ByteForm(const std::string& bytes)
{
    return BytesToAnsiChars(bytes);
}

// Every field set, with texts the writer must escape and a non-ASCII one.
VidaRaridEntry FullEntry()
{
    VidaRaridEntry entry;
    entry.vidaRaridId = L"DataManagerVidaRarid";
    entry.vidaRaridName = L"Free space";
    entry.id = L"Full";
    entry.name = L"Drive C: is nearly full";
    entry.description = L"Only 7 % free on C:\\ <\"system\"> & more\nsecond line";
    entry.tag = L"C:\\";
    entry.reportFilePath = L"C:\\Users\\me\\reports\\r 1.log";
    entry.automodePossible = true;
    entry.automode = false;
    entry.forceManual = true;
    entry.type = 1;
    entry.state = 0;
    entry.resetable = true;
    VidaRaridButtons& b = entry.buttons;
    b.solve = L"Gr\u00f6\u00dfe \u20ac";
    b.dontShowAgain = L"Don't show again";
    b.showAgain = L"Show again";
    b.setAuto = L"Automatic";
    b.reset = L"Reset";
    b.disableCheck = L"Disable";
    b.enableCheck = L"Enable";
    b.disableAutoSolve = L"Manual";
    b.enableAutoSolve = L"Auto";
    b.showDetails = L"Details";
    b.hideShowDetails = true;
    b.showReport = L"Report";
    b.hideShowReport = true;
    b.ok = L"OK";
    b.finalize = L"Finish";
    b.ignore = L"Ignore\ttabbed";
    return entry;
}

} // namespace

TEST(VidaRaridRecordsGolden, EntriesAndDescriptors)
{
    const struct
    {
        const wchar_t* file;
        CString text;
    } cases[] = {
        {L"vidararid\\entry-full.xml", FullEntry().ToXML()},
        // No button text: an empty "Buttons" holding 0.
        {L"vidararid\\entry-default.xml", VidaRaridEntry().ToXML()},
        {L"vidararid\\descriptor.xml", GoldenDescriptor().ToXML()},
        {L"vidararid\\descriptor-default.xml", VidaRaridDescriptor().ToXML()},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(MatchesGolden(c.file, Bytes(c.text))) << Utf8(c.file);
}

TEST(VidaRaridEntryReader, ReadsEveryFieldBackAsWritten)
{
    const VidaRaridEntry entry = VidaRaridEntry::ReadXML(ByteForm(ReadGoldenFile(L"vidararid\\entry-full.xml")));
    const VidaRaridEntry expected = FullEntry();
    EXPECT_EQ(entry.vidaRaridId, expected.vidaRaridId);
    EXPECT_EQ(entry.description, expected.description);
    EXPECT_EQ(entry.reportFilePath, expected.reportFilePath);
    EXPECT_EQ(entry.buttons.solve, expected.buttons.solve);
    EXPECT_EQ(entry.buttons.ignore, expected.buttons.ignore);
    // Both flags kept apart: the host may offer automatic solving while it is off.
    EXPECT_TRUE(entry.automodePossible);
    EXPECT_FALSE(entry.automode);
    EXPECT_TRUE(entry.buttons.hideShowDetails);
    EXPECT_TRUE(entry.buttons.hideShowReport);
    EXPECT_EQ(entry.type, 1);
    EXPECT_EQ(entry.state, 0);
    // Everything else: written again, the same document.
    EXPECT_EQ(Bytes(entry.ToXML()), Bytes(expected.ToXML()));
}

TEST(VidaRaridEntryReader, MissingPartsKeepTheirDefaults)
{
    const struct
    {
        const char* name;
        std::string bytes;
        int type;
        int state;
        const wchar_t* entryName;
        const wchar_t* solve;
    } cases[] = {
        {"not XML", "an entry, they said", 99, 99, L"", L""},
        {"empty", "", 99, 99, L"", L""},
        {"a host's own compact form",
         "<entry><state>3</state><name>Solved</name><Buttons><Solve>Again</Solve></Buttons></entry>", 99, 3, L"Solved",
         L"Again"},
        {"no buttons element", "<SimpleXMLElement><type>0</type></SimpleXMLElement>", 0, 99, L"", L""},
        {"cut off", "<?xml version=\"1.0\"?>\n<SimpleXMLElement>\n\t<type>4</type>\n\t<state>2", 99, 99, L"", L""},
    };
    for (const auto& c : cases)
    {
        const VidaRaridEntry entry = VidaRaridEntry::ReadXML(ByteForm(c.bytes));
        EXPECT_EQ(entry.type, c.type) << c.name;
        EXPECT_EQ(entry.state, c.state) << c.name;
        EXPECT_EQ(entry.name, c.entryName) << c.name;
        EXPECT_EQ(entry.buttons.solve, c.solve) << c.name;
        EXPECT_TRUE(entry.id.empty()) << c.name;
        EXPECT_FALSE(entry.resetable) << c.name;
        EXPECT_FALSE(entry.buttons.hideShowDetails) << c.name;
    }
}
