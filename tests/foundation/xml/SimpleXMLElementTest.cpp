// The XML element tree: its exact written form (golden files), the reader's
// rules, the element operations and files, plain and enciphered.
#include "foundation/xml/SimpleXMLElement.h"
#include "foundation/text/TextConversion.h"
#include "foundation/web/NorviCrypt.h"
#include "foundation/xml/XmlText.h"
#include "tests/foundation/TestBytes.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace
{
// The byte form as the bytes it stands for.
std::string Bytes(const CString& byteForm)
{
    // In byte form each character stands for one byte, so narrowing the text gives exactly what a
    // saved file holds and what the golden files are compared with.
    return TextToAnsi(byteForm);
}

// The reverse of Bytes: each byte becomes one character and the UTF-8 is left undecoded. Decoding
// is the reader's work, which lets the tests hand it invalid bytes too.
std::unique_ptr<SimpleXMLElement> ParseDocument(const std::string& bytes)
{
    return std::make_unique<SimpleXMLElement>(SimpleXMLElement::kFromText, BytesToAnsiChars(bytes), false);
}

// Builds the tree behind features.xml. The writer, reader and file tests share it, and the reader
// test counts its seven children and checks their values, so a change here needs a matching change
// in the golden file and in those checks.
void BuildFeatures(SimpleXMLElement& doc)
{
    doc.SetName(L"Doc");
    doc.SetAttribute(L"Name", L"R&D <\"x\">");
    // The spaces around the name do not survive writing and reading: the reader test finds this
    // attribute as "Note".
    doc.SetAttribute(L" Note ", L"it's\tok");
    doc.AddChild(L"Text", L"line1\nline2\ttabbed");
    doc.AddChild(L"Unicode", L"Gr\u00fc\u00dfe \u20ac");
    doc.AddChild(L"Empty", L"");
    // Outside the 32-bit range, so a reading through int would not give it back.
    doc.AddChild(L"Big", -9000000000LL);
    // Plain text that looks like references. It comes back unchanged only if the writer escapes
    // the ampersands and the reader decodes once.
    doc.AddChild(L"Saved", L"&#65; &apos;");
    // An Item inside an Item: the reader has to pair the outer opening tag with the second closing
    // tag, not with the first.
    SimpleXMLElement* item = doc.AddChild(L"Item", L"");
    item->SetAttribute(L"id", L"1");
    item->AddChild(L"Item", L"inner");
    // The vertical tab is written as a space, so this value comes back as "a b", the one value
    // here that does not survive the round trip.
    doc.AddChild(L"Blank", L"a\vb");
}
} // namespace

TEST(SimpleXMLWriter, WritesTheDocumentFormExactly)
{
    SimpleXMLElement global;
    global.SetName(L"Global");
    global.SetAttribute(L"Version", L"1");
    // AddChild returns the new child, so the chained call puts Lang below User and not beside it.
    global.AddChild(L"User", L"")->AddChild(L"Lang", L"en");
    EXPECT_TRUE(MatchesGolden(L"xml\\global.xml", Bytes(global.ToXML(L"", true))));

    SimpleXMLElement doc;
    BuildFeatures(doc);
    EXPECT_TRUE(MatchesGolden(L"xml\\features.xml", Bytes(doc.ToXML(L"", true))));

    // Below the document level there is no declaration, and the indent leads.
    SimpleXMLElement leaf(L"e", L"");
    // An empty element is written as an opening and a closing tag, never in the short form "<e/>",
    // which the reader does not take as a child.
    EXPECT_EQ(W(leaf.ToXML(L"\t", false)), L"\t<e></e>\n");
    // Without byte form the texts stay wide.
    SimpleXMLElement wide(L"w", L"\u20ac");
    EXPECT_EQ(W(wide.ToXML(L"  ", false)), L"  <w>\u20ac</w>\n");
}

TEST(SimpleXMLReader, ReadsTheGoldenDocumentsBack)
{
    // Reads the stored file and not fresh writer output, so a mistake made alike in writer and
    // reader cannot cancel itself out.
    const auto doc = ParseDocument(ReadGoldenFile(L"xml\\features.xml"));
    EXPECT_EQ(W(doc->GetName()), L"Doc");
    // The attribute is written as "Name" and asked for as "name": lookups ignore case.
    EXPECT_EQ(W(doc->GetAttribute(L"name")), L"R&D <\"x\">");
    EXPECT_EQ(W(doc->GetAttribute(L"Note")), L"it's\tok");
    ASSERT_EQ(doc->GetChildCount(), 7u);
    EXPECT_EQ(W(doc->FindChild(L"Text")->GetValue()), L"line1\nline2\ttabbed");
    EXPECT_EQ(W(doc->FindChild(L"Unicode")->GetValue()), L"Gr\u00fc\u00dfe \u20ac");
    EXPECT_EQ(W(doc->FindChild(L"Empty")->GetValue()), L"");
    EXPECT_EQ(doc->FindChild(L"Big")->GetValueInt64(), -9000000000LL);
    EXPECT_EQ(W(doc->FindChild(L"Saved")->GetValue()), L"&#65; &apos;");
    SimpleXMLElement* item = doc->FindChild(L"Item");
    EXPECT_EQ(W(item->GetAttribute(L"id")), L"1");
    ASSERT_EQ(item->GetChildCount(), 1u);
    EXPECT_EQ(W(item->GetChild(0)->GetValue()), L"inner");
    EXPECT_EQ(W(doc->FindChild(L"Blank")->GetValue()), L"a b");
}

TEST(SimpleXMLReader, ReaderRules)
{
    struct Case
    {
        const char* document;
        const wchar_t* name;
        const wchar_t* value;
        const wchar_t* children; // names and values as "name=value;..."
    };
    // Text without a readable element becomes the value under the default name. References are
    // decoded once: "&#38;#65;" gives "&#65;", not "A". Malformed ones, such as "&#0;", "&#X41;"
    // or one without its semicolon, stay as text. Raw tabs and line feeds are dropped while a
    // carriage return stays, so "a\tb\nc\rd" gives "abc\rd"; inside character data a tab is kept.
    // A byte that is not valid UTF-8 becomes U+FFFD.
    const Case cases[] = {
        {"<a><b>1</b><b>2</b></a>", L"a", L"", L"b=1;b=2;"},
        {"<a><a>1</a></a>", L"a", L"", L"a=1;"},
        {"<a><b><b>x</b></b><b>y</b></a>", L"a", L"", L"b=;b=y;"},
        {"<a><c/>x</a>", L"a", L"", L""},
        {"<r><![CDATA[x<y]]></r>", L"r", L"x<y", L""},
        {"<r><![CDATA[tab\there]]></r>", L"r", L"tab\there", L""},
        {"<v>&#65;&#x41;&#x4a;</v>", L"v", L"AAJ", L""},
        {"<v>&#38;#65;</v>", L"v", L"&#65;", L""},
        {"<v>&#;&#0;&#abc;&#X41;&#65</v>", L"v", L"&#;&#0;&#abc;&#X41;&#65", L""},
        {"<v>&quot;&lt;&gt;&amp;&apos;&amp;lt;</v>", L"v", L"\"<>&'&lt;", L""},
        {"<v>a\tb\nc\rd</v>", L"v", L"abc\rd", L""},
        {"<v>\xc3\xa4\xff</v>", L"v", L"\u00e4\ufffd", L""},
        {"<?xml version=\"1.0\"?>\n<doc>\n\t<x>1</x>\n</doc>\n", L"doc", L"", L"x=1;"},
        // A close tag without a name or naming the declaration: the declaration is never the element.
        {"<?xml version=\"1.0\"?><doc><x>1</x></>", L"SimpleXMLElement", L"<?xml version=\"1.0\"?><doc><x>1</x></>",
         L""},
        {"<?xml version=\"1.0\"?><doc><x>1</x></?xml>", L"SimpleXMLElement",
         L"<?xml version=\"1.0\"?><doc><x>1</x></?xml>", L""},
        {"<r><>1</><x>2</x></r>", L"r", L"", L"x=2;"},
        {"plain text", L"SimpleXMLElement", L"plain text", L""},
        {"", L"SimpleXMLElement", L"", L""},
    };
    for (const Case& c : cases)
    {
        const auto element = ParseDocument(c.document);
        EXPECT_EQ(W(element->GetName()), c.name) << c.document;
        EXPECT_EQ(W(element->GetValue()), c.value) << c.document;
        // Lists the direct children alone. In "<a><b><b>x</b></b><b>y</b></a>" the first b has a
        // child and so no value of its own, which gives "b=;b=y;" with the inner b unseen.
        std::wstring children;
        for (size_t i = 0; i < element->GetChildCount(); ++i)
            children += W(element->GetChild(i)->GetName()) + L"=" + W(element->GetChild(i)->GetValue()) + L";";
        EXPECT_EQ(children, c.children) << c.document;
    }
}

// The writer's own form is read in one pass; markup the form never holds (here
// "<!x>" before the root, which the reader passes over) sends a document through
// the general reader. Both must give the same tree.
TEST(SimpleXMLReader, TheWrittenFormReadsAsTheGeneralReaderReadsIt)
{
    SimpleXMLElement features;
    BuildFeatures(features);
    std::string nested;
    // The loop runs kMaxDepth + 2 times. With a limit of 256 that makes 258 elements, the
    // innermost 257 levels below the root and so one level past the limit.
    for (int i = 0; i <= SimpleXMLElement::kMaxDepth + 1; ++i)
        nested = "<d>" + (nested.empty() ? std::string("x") : nested) + "</d>";
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The first entries keep to the written form or stay close to it. Later ones leave it partway,
    // with a short-form tag, text beside children, a closing tag of another name or a second root,
    // so the one-pass reader has to give up without leaving half a tree behind.
    const std::string documents[] = {
        Bytes(features.ToXML(L"", true)),
        ReadGoldenFile(L"xml\\global.xml"),
        declaration +
            "<r Version = \"55\"  ServerVersion = \"&amp;1\" >\n\t<a>\n\t\t<a>1</a>\n\t</a>\n\t<b></b>\n</r>\n",
        "<r><k>&lt;x&gt; &#9; #_#lbr#_# \xc3\xa4 a>b\rc</k><k>-12</k><k>3.5</k></r>",
        "  <leaf>only text</leaf> \r ",
        "<e></e>",
        nested,
        "<r><c/><d>1</d></r>",
        "<r><c x = \"1\" ><c>2</c></c></r>",
        "<r>text<c>1</c></r>",
        "<r><c>1</c>text</r>",
        "<r><c>1</d></r>",
        "<r><c>1</c></r><s></s>",
        "<r><n&amp;m>1</n&amp;m><p><q>1</q><q>2</q></p><p><q>3</q><q><z>4</z></q></p><p></p></r>",
    };
    for (const std::string& document : documents)
    {
        // Finds the "<" of the root. A declaration starts at position 0, so the search then begins
        // at 1; without one it begins at 0. "<e></e>" becomes "<!x><e></e>", and the marker never
        // lands before the declaration.
        const size_t root = document.find('<', document.compare(0, 5, "<?xml") == 0 ? 1 : 0);
        std::string general = document;
        general.insert(root, "<!x>");
        const auto direct = ParseDocument(document);
        const auto reference = ParseDocument(general);
        EXPECT_EQ(Bytes(direct->ToXML(L"", true)), Bytes(reference->ToXML(L"", true))) << document;
        // The loop below uses one index for both trees, so it must not run when their counts
        // differ.
        ASSERT_EQ(direct->GetChildCount(), reference->GetChildCount()) << document;
        for (size_t i = 0; i < direct->GetChildCount(); ++i)
        {
            // The numeric readings are compared as well, because equal text in both trees would
            // not show a number that one reader had taken differently.
            EXPECT_EQ(direct->GetChild(i)->GetValueInt64(), reference->GetChild(i)->GetValueInt64()) << document;
            EXPECT_EQ(direct->GetChild(i)->GetValueInt(), reference->GetChild(i)->GetValueInt()) << document;
        }
    }
}

TEST(SimpleXMLReader, DeepNestingIsCutNotFollowed)
{
    std::string deep;
    // 400 levels lie well past the limit of 256, and the tags are balanced, so the depth alone is
    // what cuts the tree.
    for (int i = 0; i < 400; ++i)
        deep += "<d>";
    deep += "x";
    for (int i = 0; i < 400; ++i)
        deep += "</d>";
    const TestSupport::TraceLogWatch log;
    const auto element = ParseDocument(deep);
    int depth = 0;
    // Counts steps down from the root, not elements: a depth of 256 means the root and 256
    // elements below it.
    for (SimpleXMLElement* e = element.get(); e->GetChildCount() > 0; e = e->GetChild(0))
        ++depth;
    EXPECT_EQ(depth, SimpleXMLElement::kMaxDepth);
    EXPECT_TRUE(log.Contains(L"XML: Elements nested deeper than 256 are not read"));
}

// Documents of about a megabyte made of one markup pattern: each is read in
// one pass over the text, whatever it repeats. What they give is the same
// as for a short document of the same shape.
TEST(SimpleXMLReader, LongRunsOfOnePatternAreRead)
{
    constexpr size_t kBytes = 1 << 20;
    // Appends whole units until the size is reached, so the result can run over by part of a unit:
    // "<a>" up to 524288 bytes gives 174763 tags, 524289 bytes.
    const auto repeat = [](const std::string& unit, size_t bytes) {
        std::string text;
        text.reserve(bytes + unit.size());
        while (text.size() < bytes)
            text += unit;
        return text;
    };
    // Builds a0="0", a1="1" and so on in one opening tag. After the loop attributeCount is the
    // number written, and the last name carries that number less one. It stands apart from the
    // table because attributes are checked here, not children.
    std::string attributes = "<r";
    size_t attributeCount = 0;
    for (; attributes.size() < kBytes; ++attributeCount)
        attributes += " a" + std::to_string(attributeCount) + "=\"" + std::to_string(attributeCount) + "\"";
    attributes += ">x</r>";
    // For the nesting case, opens.size() / 3 is the number of opening tags and four bytes each is
    // the length of as many closing ones, so those tags balance exactly.
    const std::string opens = repeat("<a>", kBytes / 2);
    // Sizes follow from the units: "<i>1</i>" is 8 bytes, so 1048576 bytes hold 131072 siblings.
    // Opening tags that are never closed give neither children nor text.
    const struct
    {
        const char* what;
        std::string document;
        size_t children;
        size_t depth; // of the first child chain
        // Null means that the value is too long to spell out and just its length is compared.
        const wchar_t* value;
    } cases[] = {
        {"run of \"<0\"", "<r>" + repeat("<0", kBytes) + "</r>", 0, 0, L""},
        {"opening tags only", "<r>" + repeat("<a>", kBytes) + "</r>", 0, 0, L""},
        // Only an opening tag with fewer namesakes after it than closing tags pairs.
        {"opening tags, half as many closing", "<r>" + opens + repeat("</a>", opens.size() / 6) + "</r>", 1,
         SimpleXMLElement::kMaxDepth, L""},
        {"same-name siblings", "<r>" + repeat("<i>1</i>", kBytes) + "</r>", kBytes / 8, 1, L""},
        {"nesting past the cap", opens + repeat("</a>", opens.size() / 3 * 4), 1, SimpleXMLElement::kMaxDepth, L""},
        {"empty character data sections", "<r>" + repeat("<![CDATA[]]>", kBytes) + "</r>", 0, 0, L""},
        {"unended character data sections", "<r>" + repeat("<![CDATA[", kBytes) + "</r>", 0, 0, L""},
        {"references", "<r>" + repeat("&#", kBytes) + "</r>", 0, 0, nullptr},
        {"quotes in a tag", "<r " + repeat("\"", kBytes) + ">x</r>", 0, 0, L"x"},
    };
    for (const auto& c : cases)
    {
        // The time is printed for the reader of the log; no check depends on it, so a slow run
        // does not fail by itself.
        const auto started = GetTickCount64();
        const auto element = ParseDocument(c.document);
        const auto took = GetTickCount64() - started;
        std::printf("%s: %zu bytes read in %llu ms\n", c.what, c.document.size(), took);
        EXPECT_EQ(element->GetChildCount(), c.children) << c.what;
        // Follows the first child at each level, so a long row of siblings still counts as depth
        // 1.
        size_t depth = 0;
        for (SimpleXMLElement* e = element.get(); e->GetChildCount() > 0; e = e->GetChild(0))
            ++depth;
        EXPECT_EQ(depth, c.depth) << c.what;
        // The run of "&#" holds no complete reference and stays as it is. "<r>" and "</r>"
        // together are 7 bytes, so the value is 7 shorter than the document.
        if (c.value)
            EXPECT_EQ(W(element->GetValue()), c.value) << c.what;
        else
            EXPECT_EQ(element->GetValue().GetLength(), static_cast<int>(c.document.size() - 7)) << c.what;
    }

    const auto element = ParseDocument(attributes);
    ASSERT_EQ(element->GetAttributeCount(), attributeCount);
    // The last attribute in its place shows that the order of the document is kept and that none
    // was lost on the way.
    EXPECT_EQ(W(element->GetAttributeAt(attributeCount - 1).name), L"a" + std::to_wstring(attributeCount - 1));
    EXPECT_EQ(W(element->GetAttribute(L"A17")), L"17");
    EXPECT_EQ(W(element->GetValue()), L"x");
}

TEST(SimpleXMLReader, AttributeForms)
{
    // Spaces may stand on either side of the equals sign and before the closing bracket. An equals
    // sign inside the quotes belongs to the value: "a=b &amp; ..." is not split a second time.
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"<e v=\"1\">x</e>", L"1"},
        {"<e v = \"1\" >x</e>", L"1"},
        {"<e v= \"1\">x</e>", L"1"},
        {"<e a=\"0\" v=\"1\" >x</e>", L"1"},
        {"<e v=\"a=b &amp; \xc3\xa4\">x</e>", L"a=b & \u00e4"},
    };
    for (const auto& [document, value] : cases)
    {
        const auto element = ParseDocument(document);
        // Asked for in capitals although the documents write it small, so each form is checked
        // through the lookup that ignores case.
        EXPECT_EQ(W(element->GetAttribute(L"V")), value) << document;
        EXPECT_EQ(W(element->GetValue()), L"x") << document;
    }
}

TEST(SimpleXMLReader, ParseAddsToWhatTheElementHolds)
{
    SimpleXMLElement element(L"old", L"kept");
    element.SetAttribute(L"a", L"0");
    element.SetAttribute(L"b", L"0");
    element.AddChild(L"first", L"1");
    // Parsing merges into the element: the name is replaced, attribute a is overwritten, b stays
    // and the new child goes after the old one. The value "kept" remains because the new root has
    // children and brings no text of its own. A caller that wants just the new document has to
    // start with an empty element.
    element.Parse(L"<new a=\"9\"><second>2</second></new>", false);
    EXPECT_EQ(W(element.GetName()), L"new");
    EXPECT_EQ(W(element.GetValue()), L"kept");
    EXPECT_EQ(W(element.GetAttribute(L"a")), L"9");
    EXPECT_EQ(W(element.GetAttribute(L"b")), L"0");
    ASSERT_EQ(element.GetChildCount(), 2u);
    EXPECT_EQ(W(element.GetChild(1)->GetName()), L"second");
}

TEST(SimpleXMLElement, ValuesAndTheirReadings)
{
    SimpleXMLElement e;
    EXPECT_EQ(W(e.GetName()), L"SimpleXMLElement");
    // Leading blanks and a sign are accepted and reading stops at the first character that is no
    // digit, so "  -42abc" gives -42; without digits the result is 0. Text beyond the 32-bit range
    // stops at INT_MAX or INT_MIN, while the 64-bit reading still holds it.
    const struct
    {
        const wchar_t* text;
        int int32;
        LONGLONG int64;
    } readings[] = {{L"  -42abc", -42, -42},
                    {L"", 0, 0},
                    {L"x1", 0, 0},
                    {L"+7", 7, 7},
                    {L"99999999999", INT_MAX, 99999999999LL},
                    {L"-99999999999", INT_MIN, -99999999999LL}};
    for (const auto& r : readings)
    {
        e.SetValue(r.text);
        EXPECT_EQ(e.GetValueInt(), r.int32) << r.text;
        EXPECT_EQ(e.GetValueInt64(), r.int64) << r.text;
    }
    // A number set as a number behaves differently from text: 0x100000005 read as int gives its
    // low 32 bits, 5, and not INT_MAX.
    e.SetValue(0x100000005LL);
    EXPECT_EQ(W(e.GetValue()), L"4294967301");
    EXPECT_EQ(e.GetValueInt(), 5);
    e.SetValue(true);
    EXPECT_EQ(W(e.GetValue()), L"1");
    EXPECT_TRUE(e.GetValueBool());
    // The text "2" reads as false, so a boolean is not simply "any number but zero"; true is
    // stored as "1".
    e.SetValue(L"2");
    EXPECT_FALSE(e.GetValueBool());

    // The line feed is written as the marker #_#lbr#_#, because the reader drops raw line feeds.
    // GetValue still gives the line feed itself.
    e.SetValue(L"a\nb");
    EXPECT_EQ(W(e.ToXML(L"\t", false)), L"\t<SimpleXMLElement>a#_#lbr#_#b</SimpleXMLElement>\n");
    EXPECT_EQ(W(e.GetValue()), L"a\nb");

    // The unsigned types must not pass through int on their way to text: 4294967295 would turn
    // into -1, and 4000000000 would turn negative as well.
    SimpleXMLElement parent;
    parent.AddChild(L"u", 4294967295u);
    parent.AddChild(L"d", static_cast<DWORD>(4000000000u));
    parent.AddChild(L"b", false);
    EXPECT_EQ(W(parent.FindChild(L"u")->GetValue()), L"4294967295");
    EXPECT_EQ(parent.FindChild(L"d")->GetValueInt64(), 4000000000LL);
    EXPECT_EQ(W(parent.FindChild(L"b")->GetValue()), L"0");
}

// The walkers' accessors answer as GetName and GetValue compared and copied do.
TEST(SimpleXMLElement, NameIsValueIsAndGetValueTextAnswerAsTheCopiesDo)
{
    const struct
    {
        const wchar_t* name;
        const wchar_t* asked;
    } names[] = {{L"Id", L"id"},
                 {L"Id", L"ID"},
                 {L"Id", L"Ids"},
                 {L"Sha256", L"Size"},
                 {L"size", L"Size"},
                 {L"\u00c9t\u00e9", L"\u00e9t\u00e9"},
                 {L"\u00c9t\u00e9", L"Ete"},
                 {L"a", L"\u00c0"},
                 {L"", L""},
                 {L"x", L""}};
    for (const auto& n : names)
    {
        SimpleXMLElement e;
        e.SetName(n.name);
        // The expected answer is computed and not written out, since for the accented names it
        // depends on how the C library folds case. What counts is that both ways agree.
        EXPECT_EQ(e.NameIs(n.asked), _wcsicmp(e.GetName().GetString(), n.asked) == 0) << n.name << " " << n.asked;
    }
    // Includes the line break marker as plain text and a pair that differs in case alone. Each
    // value is asked against all five, so unequal pairs are tested along with equal ones.
    const wchar_t* values[] = {L"", L"plain", L"a\nb\n", L"#_#lbr#_#", L"Plain"};
    for (const wchar_t* value : values)
    {
        SimpleXMLElement e;
        e.SetValue(value);
        EXPECT_EQ(e.GetValueText(), std::wstring(e.GetValue().GetString())) << value;
        for (const wchar_t* asked : values)
            EXPECT_EQ(e.ValueIs(asked), e.GetValue() == CString(asked)) << value << " " << asked;
    }
}

TEST(SimpleXMLElement, AttributesIgnoreCaseAndReSetMovesToTheEnd)
{
    SimpleXMLElement e;
    e.SetAttribute(L"Version", L"0");
    e.SetAttribute(L"Other", L"x");
    // Setting an existing name under another spelling removes the old entry and appends the new
    // one. The order becomes Other, VERSION, and the count stays at 2.
    e.SetAttribute(L"VERSION", L"1");
    ASSERT_EQ(e.GetAttributeCount(), 2u);
    EXPECT_EQ(W(e.GetAttributeAt(1).name), L"VERSION");
    EXPECT_EQ(W(e.GetAttribute(L"version")), L"1");
    e.RemoveAttribute(L"other");
    EXPECT_EQ(e.GetAttributeCount(), 1u);
    // A removed attribute reads as an empty string, so GetAttribute alone cannot tell an absent
    // attribute from an empty one.
    EXPECT_EQ(W(e.GetAttribute(L"Other")), L"");
}

TEST(SimpleXMLElement, ChildLookupAndItsCache)
{
    SimpleXMLElement e;
    e.AddChild(L"Time", 1);
    SimpleXMLElement* first = e.AddChild(L"Item", L"first");
    e.AddChild(L"Item", L"second");
    EXPECT_EQ(W(e.FindChild(L"time")->GetName()), L"Time");
    // Of two namesakes the first is found, whatever case the name is asked in.
    EXPECT_EQ(e.FindChild(L"item"), first);
    EXPECT_EQ(e.FindChild(L"item"), first); // from the cache

    // Replace sets the first namesake's value, with the setter of its type.
    EXPECT_EQ(e.AddChild(L"ITEM", 7, true), first);
    EXPECT_EQ(first->GetValueInt(), 7);
    // Time and both Items are still there: replacing changed the first Item and neither appended a
    // child nor touched the second.
    EXPECT_EQ(e.GetChildCount(), 3u);

    // Removal takes every namesake, unlike the replacing above: both Items go and only Time is
    // left.
    e.RemoveChild(L"Item");
    EXPECT_EQ(e.GetChildCount(), 1u);
    EXPECT_EQ(e.FindChild(L"Item"), nullptr);
    EXPECT_EQ(e.GetChild(1), nullptr);

    // This lookup fails on purpose before the child exists. A remembered miss would hide the child
    // added on the next line.
    e.FindChild(L"a");
    e.AddChild(L"a", L"old");
    EXPECT_NE(e.FindChild(L"a"), nullptr);
    // The lookup above may have left a pointer to the old child in the cache. Clear has to drop
    // it, or the search for "a" would give back a destroyed element.
    e.Clear();
    e.AddChild(L"b", L"");
    SimpleXMLElement* fresh = e.AddChild(L"a", L"new");
    EXPECT_EQ(e.FindChild(L"a"), fresh);

    // A child renamed after a lookup is no longer found under its old name.
    fresh->SetName(L"z");
    EXPECT_EQ(e.FindChild(L"a"), nullptr);
}

TEST(SimpleXMLElement, AddChildOfAWholeElementCopiesOrReplacesInPlace)
{
    SimpleXMLElement parent;
    parent.AddChild(L"value", L"first");
    parent.AddChild(L"other", L"stays");
    parent.AddChild(L"value", L"second");
    // Replacing by a whole element compares names exactly, so "Value" stays when "value" is
    // replaced. The AddChild that takes a value ignores case instead and sets just the first
    // namesake.
    parent.AddChild(L"Value", L"another case");

    SimpleXMLElement inserted(CString(L"value"), CString());
    inserted.SetAttribute(L"v", L"new");
    inserted.AddChild(L"inner", L"deep");
    // A null element is refused with false, and the children stay as they were, even with replace
    // asked for.
    EXPECT_FALSE(parent.AddChild(static_cast<const SimpleXMLElement*>(nullptr), true));
    EXPECT_EQ(parent.GetChildCount(), 4u);

    // Both namesakes of exactly that name give way in place; the count stays.
    EXPECT_TRUE(parent.AddChild(&inserted, true));
    ASSERT_EQ(parent.GetChildCount(), 4u);
    EXPECT_EQ(W(parent.GetChild(0)->GetAttribute(L"v")), L"new");
    EXPECT_EQ(W(parent.GetChild(1)->GetValue()), L"stays");
    EXPECT_EQ(W(parent.GetChild(2)->GetAttribute(L"v")), L"new");
    EXPECT_EQ(W(parent.GetChild(3)->GetValue()), L"another case");
    // The parent keeps copies of its own, so the element passed in stays with the caller and may
    // change or go away afterwards.
    EXPECT_NE(parent.GetChild(0), &inserted);
    EXPECT_NE(parent.GetChild(0)->FindChild(L"inner"), nullptr);
    EXPECT_EQ(parent.FindChild(L"value"), parent.GetChild(0)) << "the lookup cache does not point at a replaced child";

    // Without replace the copy is appended; a copy is deep and independent.
    EXPECT_TRUE(parent.AddChild(&inserted, false));
    ASSERT_EQ(parent.GetChildCount(), 5u);
    // Changes a grandchild of the source: had the copy shared anything below its top level, the
    // check after this would see "changed".
    inserted.FindChild(L"inner")->SetValue(L"changed");
    EXPECT_EQ(W(parent.GetChild(4)->FindChild(L"inner")->GetValue()), L"deep");

    // Replace with no namesake appends.
    SimpleXMLElement fresh(CString(L"fresh"), CString(L"1"));
    EXPECT_TRUE(parent.AddChild(&fresh, true));
    EXPECT_EQ(parent.GetChildCount(), 6u);
}

TEST(SimpleXMLFile, SavesAndLoadsPlainAndEnciphered)
{
    TestSupport::SandboxFolder sandbox;
    SimpleXMLElement doc;
    BuildFeatures(doc);
    const CString plain = sandbox.Path(L"plain.xml").c_str();
    ASSERT_TRUE(doc.SaveToFile(plain));
    // The plain file holds the same bytes as ToXML in byte form, so a single golden file serves
    // both ways of writing.
    EXPECT_TRUE(MatchesGolden(L"xml\\features.xml", ReadFileBytes(sandbox.Path(L"plain.xml"))));

    CNorviCrypt crypt;
    const std::string key = "k0k1k2k3k4k5k6k7k8k9kakbkckdkekf";
    const CString secret = sandbox.Path(L"secret.xml").c_str();
    ASSERT_TRUE(doc.SaveToFile(secret, &crypt, key));
    // No opening bracket may be left in the file, so the markup does not show through the cipher.
    EXPECT_EQ(ReadFileBytes(sandbox.Path(L"secret.xml")).find('<'), std::string::npos);

    SimpleXMLElement loaded;
    ASSERT_TRUE(loaded.LoadFromFile(secret, &crypt, key));
    EXPECT_EQ(Bytes(loaded.ToXML(L"", true)), ReadGoldenFile(L"xml\\features.xml"));

    SimpleXMLElement wrongKey;
    // With the wrong key the load has to fail and also leave the element without children, so a
    // caller never sees a tree made from garbage.
    EXPECT_FALSE(wrongKey.LoadFromFile(secret, &crypt, "ffffffffffffffffffffffffffffffff"));
    EXPECT_EQ(wrongKey.GetChildCount(), 0u);

    // A cipher failure leaves the file that was there.
    EXPECT_FALSE(doc.SaveToFile(secret, &crypt, "short key"));
    // The save refused just above went to this same path. Loading it again with the right key
    // shows that the earlier file was not emptied or cut short.
    ASSERT_TRUE(loaded.LoadFromFile(secret, &crypt, key));
}

TEST(SimpleXMLFile, MissingFilesZeroBytesAndUnwritablePaths)
{
    TestSupport::SandboxFolder sandbox;
    SimpleXMLElement empty;
    EXPECT_FALSE(empty.LoadFromFile(sandbox.Path(L"missing.xml").c_str()));
    // The same missing file gives true here and false for the empty element: the result tells
    // whether the element holds something after the call, not whether a file was read.
    SimpleXMLElement holding(L"h", L"value");
    EXPECT_TRUE(holding.LoadFromFile(sandbox.Path(L"missing.xml").c_str()));

    // What follows a zero byte is not part of the document.
    std::ofstream(std::filesystem::path(sandbox.Path(L"zero.xml")), std::ios::binary)
        << std::string("<a>1</a>\0<b>2</b>", 17);
    // The file written above is 8 + 1 + 8 = 17 bytes. The length is given explicitly because a
    // string made from the bare literal would end at the zero byte.
    SimpleXMLElement zero;
    ASSERT_TRUE(zero.LoadFromFile(sandbox.Path(L"zero.xml").c_str()));
    EXPECT_EQ(W(zero.GetName()), L"a");

    // Saving does not create missing folders: it fails, and the next line checks that not even the
    // first of them has appeared.
    EXPECT_FALSE(holding.SaveToFile(sandbox.Path(L"no\\such\\folder\\x.xml").c_str()));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(sandbox.Path(L"no"))));
}

// A store of a few thousand programs outgrows a few megabytes; beyond the
// limit a file is refused, never half read.
TEST(SimpleXMLFile, LargeDocumentsLoadAndOnesBeyondTheLimitAreRefused)
{
    TestSupport::SandboxFolder sandbox;
    SimpleXMLElement large(L"Products", L"");
    // 6000 children of 1000 characters make more than 6000000 bytes before any markup, which is
    // above the 5242880 checked below.
    const CString value(std::wstring(1000, L'v').c_str());
    for (int i = 0; i < 6000; ++i)
        large.AddChild(CString((L"P" + std::to_wstring(i)).c_str()), value);
    const CString path = sandbox.Path(L"large.xml").c_str();
    ASSERT_TRUE(large.SaveToFile(path));
    ASSERT_GT(std::filesystem::file_size(std::filesystem::path(sandbox.Path(L"large.xml"))), 5u * 1024u * 1024u);
    SimpleXMLElement loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path));
    EXPECT_EQ(loaded.GetChildCount(), 6000u);

    {
        // The block ends the stream's life, so the file is flushed and closed before it is loaded.
        std::ofstream over(std::filesystem::path(sandbox.Path(L"over.xml")), std::ios::binary);
        // The text alone fills the limit and the two tags add 7 bytes, so the file is just over
        // it.
        over << "<a>" << std::string(SimpleXMLElement::kMaxFileBytes, 'x') << "</a>";
    }
    SimpleXMLElement refused;
    EXPECT_FALSE(refused.LoadFromFile(sandbox.Path(L"over.xml").c_str()));
    EXPECT_EQ(refused.GetChildCount(), 0u);
}

// The checked save replaces the file only with what reads back as the same
// document, written to a name of its own: the fixed temporary name another
// writer uses is left alone.
TEST(SimpleXMLFile, TheCheckedSaveReplacesOnlyWithWhatReadsBack)
{
    TestSupport::SandboxFolder sandbox;
    const std::wstring path = sandbox.Create(L"doc.xml", "old");
    // A file that happens to have the temporary name of another writer. Its content is compared at
    // the end, so a save that borrowed the name would be noticed.
    const std::wstring decoy = sandbox.Create(L"doc.xml.partial", "another writer's");
    SimpleXMLElement doc(L"Doc", L"");
    doc.SetAttribute(L"Version", L"1");
    doc.AddChild(L"Unicode", L"Gr\u00fc\u00dfe & <\u20ac>");
    doc.AddChild(L"Lines", L"a\nb");
    ASSERT_TRUE(doc.SaveToFileReadBack(path.c_str()));
    ASSERT_TRUE(doc.SaveToFile(sandbox.Path(L"plain.xml").c_str()));
    // The checked save writes the same bytes as the plain one; the reading back adds a check and
    // no change of form.
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(sandbox.Path(L"plain.xml")));
    // Kept as the measure for the refused saves below: after each of them the file must still hold
    // exactly these bytes.
    const std::string saved = ReadFileBytes(path);

    const TestSupport::TraceLogWatch log;
    // Elements the reader never takes: one without a name, one named like a declaration.
    SimpleXMLElement nameless(L"", L"x");
    // The root is fine here and the fault lies in a child, so reading back has to compare the
    // whole tree and not just the root.
    SimpleXMLElement declared(L"Doc", L"");
    declared.AddChild(L"?xml", L"1");
    for (SimpleXMLElement* unreadable : {&nameless, &declared})
    {
        EXPECT_FALSE(unreadable->SaveToFileReadBack(path.c_str()));
        EXPECT_EQ(ReadFileBytes(path), saved);
    }
    EXPECT_TRUE(log.Contains(L"not replaced: what was written does not read back"));
    EXPECT_EQ(ReadFileBytes(decoy), "another writer's");
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(sandbox.Path())))
        entries += entry.is_regular_file() ? 1 : 0;
    // The three are doc.xml, its .partial neighbour and plain.xml. A temporary file left by the
    // good save or by either refused one would make it four.
    EXPECT_EQ(entries, 3u) << "no temporary file is left";
}

TEST(XmlText, EscapeAndUnescapeAreInverse)
{
    // Holds text that already looks escaped. "&#65;" has to become "&amp;#65;", or unescaping
    // would turn it into "A" and the round trip would fail.
    const CString text(L"a&b \"q\" <t> 'p' \t tab &#65; &amp; \u00e4");
    EXPECT_EQ(W(XmlEscape(text)), L"a&amp;b &quot;q&quot; &lt;t&gt; &apos;p&apos; &#9; tab &amp;#65; &amp;amp; \u00e4");
    EXPECT_EQ(W(XmlUnescape(XmlEscape(text))), W(text));
    // The exception to the inverse: a vertical tab becomes a space and cannot be recovered.
    EXPECT_EQ(W(XmlEscape(L"v\vt")), L"v t");
}

TEST(SimpleXMLElementCopy, CopiesTheWholeTreeThroughItsText)
{
    // Values stand on leaves: the written form gives an element with children no value of its own.
    SimpleXMLElement source;
    source.SetName(L"Categories");
    source.SetAttribute(L"Version", L"2");
    SimpleXMLElement* first = source.AddChild(L"Item", L"");
    // The value ends in a backslash just before the closing quote. A backslash has no special
    // meaning in XML, so it must not swallow the quote.
    first->SetAttribute(L"Path", L"C:\\Tr\x00E4sh\\");
    first->AddChild(L"Pattern", L"M\x00FCll*.tmp");
    first->AddChild(L"Pattern", L"*.bak");
    // The "e" is written as \x0065 because a hexadecimal escape takes in every hex digit that
    // follows: a plain e after \x00DF would be read as part of that character.
    source.AddChild(L"Item", L"Gr\x00FC\x00DF\x0065 \x00E4\x00F6");
    source.AddChild(L"Count", 7);

    const SimpleXMLElement copy(source);
    EXPECT_EQ(std::wstring(copy.GetName().GetString()), L"Categories");
    EXPECT_EQ(std::wstring(copy.GetAttribute(L"Version").GetString()), L"2");
    ASSERT_EQ(copy.GetChildCount(), 3u);
    const SimpleXMLElement* item = copy.GetChild(0);
    EXPECT_EQ(std::wstring(item->GetAttribute(L"Path").GetString()), L"C:\\Tr\x00E4sh\\");
    ASSERT_EQ(item->GetChildCount(), 2u);
    EXPECT_EQ(std::wstring(item->GetChild(0)->GetValue().GetString()), L"M\x00FCll*.tmp");
    EXPECT_EQ(std::wstring(item->GetChild(1)->GetValue().GetString()), L"*.bak");
    EXPECT_EQ(std::wstring(copy.GetChild(1)->GetValue().GetString()), L"Gr\x00FC\x00DF\x0065 \x00E4\x00F6");
    EXPECT_EQ(copy.GetChild(2)->GetValueInt(), 7);
    // Comparing both written forms covers what the single checks above leave out, such as the
    // order of children and attributes.
    EXPECT_EQ(copy.ToXML(CString(), true), source.ToXML(CString(), true));

    // Nothing is shared: a change of the source leaves the copy alone.
    source.GetChild(1)->SetValue(L"changed");
    // Removing a child from the source would also lower the copy's count if the two shared their
    // list of children.
    source.RemoveChild(L"Count");
    EXPECT_EQ(std::wstring(copy.GetChild(1)->GetValue().GetString()), L"Gr\x00FC\x00DF\x0065 \x00E4\x00F6");
    EXPECT_EQ(copy.GetChildCount(), 3u);
}
