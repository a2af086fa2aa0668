// Children moved, removed and sorted by position, and documents kept as
// UTF-16 files.
#include "foundation/xml/SimpleXMLElement.h"
#include "tests/foundation/TestBytes.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Each name gets a space after it, the last one too, so the expected texts end in a space:
// children a, b and c give "a b c ". One comparison thus checks both the number of children and
// their order.
std::wstring Names(const SimpleXMLElement& parent)
{
    std::wstring names;
    for (size_t i = 0; i < parent.GetChildCount(); ++i)
        names += std::wstring(parent.GetChild(i)->GetName().GetString()) + L" ";
    return names;
}

// Reads only the direct children's own values. A key sub-child never shows up in the result,
// whichever key the sort went by.
std::wstring Values(const SimpleXMLElement& parent)
{
    std::wstring values;
    for (size_t i = 0; i < parent.GetChildCount(); ++i)
        values += std::wstring(parent.GetChild(i)->GetValue().GetString()) + L" ";
    return values;
}

// Children named by the letters of the text.
void AddNamed(SimpleXMLElement& parent, const wchar_t* names)
{
    // The length 1 cuts one letter out of the rest of the text; without it the first child of
    // "abc" would be named "abc" and not "a".
    for (const wchar_t* name = names; *name; ++name)
        parent.AddChild(CString(name, 1), L"");
}
} // namespace

TEST(SimpleXMLOrder, RemoveAndSwapByPositionIgnoreIndexesOutOfRange)
{
    SimpleXMLElement parent(L"P", L"");
    AddNamed(parent, L"abc");
    // Three children hold positions 0 to 2, so 3 is the first one past the end. The swap has one
    // valid index and must still move nothing.
    parent.RemoveChildAt(3);
    parent.SwapChildren(0, 3);
    EXPECT_EQ(Names(parent), L"a b c ");

    // The lookup cache must not answer with the index a child had before.
    ASSERT_EQ(parent.FindChild(L"c"), parent.GetChild(2));
    parent.SwapChildren(0, 2);
    EXPECT_EQ(Names(parent), L"c b a ");
    EXPECT_EQ(parent.FindChild(L"c"), parent.GetChild(0));
    // This lookup leaves a known at position 2 before the removal in front of it moves it to 1.
    ASSERT_EQ(parent.FindChild(L"a"), parent.GetChild(2));
    parent.RemoveChildAt(0);
    EXPECT_EQ(Names(parent), L"b a ");
    EXPECT_EQ(parent.FindChild(L"a"), parent.GetChild(1));
    EXPECT_EQ(parent.FindChild(L"c"), nullptr);
}

TEST(SimpleXMLOrder, SortByNameIgnoresCaseKeepsEqualNamesInOrderAndRecurses)
{
    SimpleXMLElement parent(L"P", L"");
    SimpleXMLElement* nested = parent.AddChild(L"b", L"");
    AddNamed(*nested, L"zY");
    parent.AddChild(L"C", L"first");
    parent.AddChild(L"a", L"");
    parent.AddChild(L"c", L"second");
    // A lookup before the sort, so that a position remembered from here (2) would be wrong
    // afterwards (0).
    ASSERT_EQ(parent.FindChild(L"a"), parent.GetChild(2));

    // With false only the direct children are sorted, so nested keeps "z Y ". C and c count as
    // equal and stay as added, which the value "first" at position 2 confirms. The nested pointer
    // is used again below, so sorting has to move the children without recreating them.
    parent.SortChildrenByName(false);
    EXPECT_EQ(Names(parent), L"a b C c ");
    EXPECT_EQ(parent.GetChild(2)->GetValue(), L"first");
    EXPECT_EQ(parent.FindChild(L"a"), parent.GetChild(0));
    EXPECT_EQ(Names(*nested), L"z Y ");

    parent.SortChildrenByName(true);
    EXPECT_EQ(Names(*nested), L"Y z ");

    // A single child leaves the sort nothing to compare.
    SimpleXMLElement single(L"S", L"");
    AddNamed(single, L"x");
    single.SortChildrenByName(true);
    EXPECT_EQ(Names(single), L"x ");
}

TEST(SimpleXMLOrder, SortByKeyPutsChildrenWithoutTheKeyFirst)
{
    const struct
    {
        const wchar_t* key;
        std::vector<const wchar_t*> values; // a child's key value; null: no key sub-child
        const wchar_t* order;               // the children's own values afterwards
    } cases[] = {
        {L"Key", {L"b", nullptr, L"A"}, L"none A b "},
        {L"Key", {nullptr, L"b", nullptr, L"a"}, L"none none a b "},
        {L"Key", {L"B", L"b", L"a"}, L"a B b "},
        // Without a key the children's own values are compared.
        {L"", {L"b", L"C", L"a"}, L"a b C "},
    };
    for (const auto& c : cases)
    {
        SimpleXMLElement parent(L"P", L"");
        for (const wchar_t* value : c.values)
        {
            // The child's own value repeats its key value, or says "none", so the order can be
            // read from the values after the sort.
            SimpleXMLElement* child = parent.AddChild(L"Item", value ? value : L"none");
            if (value && *c.key)
                child->AddChild(c.key, value);
        }
        parent.SortChildrenByKey(c.key);
        EXPECT_EQ(Values(parent), c.order) << c.key << L" " << c.order;
    }
}

TEST(SimpleXMLOrder, WideFilesKeepEveryCharacter)
{
    TestSupport::SandboxFolder sandbox;
    SimpleXMLElement doc(L"Tray", L"");
    doc.SetAttribute(L"Kind", L"wide");
    doc.AddChild(L"Plain", L"abc");
    doc.AddChild(L"Accents", L"Gr\u00fc\u00dfe \u20ac");
    const CString path = sandbox.Path(L"wide.xml").c_str();
    ASSERT_TRUE(doc.SaveToWideFile(path));
    // The bytes are compared with a stored file as well, because reading back alone would miss a
    // mistake that writing and reading share.
    EXPECT_TRUE(MatchesGolden(L"xml\\wide.xml", ReadFileBytes(sandbox.Path(L"wide.xml"))));

    SimpleXMLElement read;
    ASSERT_TRUE(read.LoadFromWideFile(path));
    EXPECT_EQ(read.GetName(), L"Tray");
    EXPECT_EQ(read.GetAttribute(L"Kind"), L"wide");
    EXPECT_EQ(read.FindChild(L"Plain")->GetValue(), L"abc");
    EXPECT_EQ(read.FindChild(L"Accents")->GetValue(), L"Gr\u00fc\u00dfe \u20ac");

    // A byte-order mark in front is no text.
    WriteFileBytes(sandbox.Path(L"bom.xml"), "\xff\xfe" + ReadFileBytes(sandbox.Path(L"wide.xml")));
    SimpleXMLElement bom;
    ASSERT_TRUE(bom.LoadFromWideFile(sandbox.Path(L"bom.xml").c_str()));
    EXPECT_EQ(bom.FindChild(L"Accents")->GetValue(), L"Gr\u00fc\u00dfe \u20ac");

    // A file that is not there leaves the element as it was.
    SimpleXMLElement kept(L"Kept", L"value");
    // The answer doesn't tell whether a file was read: for the same missing file an element that
    // already has content answers true, a default-constructed one false.
    EXPECT_TRUE(kept.LoadFromWideFile(sandbox.Path(L"missing.xml").c_str()));
    SimpleXMLElement empty;
    EXPECT_FALSE(empty.LoadFromWideFile(sandbox.Path(L"missing.xml").c_str()));
}
