// JsonValue::Parse: a character-by-character state machine over a stack of
// open containers and comments.
#include "foundation/json/JsonValue.h"

#include "foundation/json/JsonScalar.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <string>
#include <string_view>
#include <vector>

namespace
{
// Kinds of parser frames.
constexpr int kFrameComment = 1;
constexpr int kFrameObject = 4;
constexpr int kFrameArray = 9;

// Sub-states of a comment frame.
constexpr int kCommentOpened = 0; // after "/"
constexpr int kCommentBlock = 2;
constexpr int kCommentLine = 3;

// Sub-states of object and array frames.
constexpr int kContainerOpen = 0;        // after the opening bracket or a complete entry
constexpr int kObjectAfterSeparator = 5; // after "," in an object
constexpr int kQuotedName = 6;
constexpr int kUnquotedName = 7;
constexpr int kAfterName = 8;
constexpr int kValueExpected = 10; // after ":" in an object, after "," in an array
constexpr int kCollectingValue = 11;

namespace Message
{
constexpr const wchar_t* kEmptyText = L"Empty string.";
constexpr const wchar_t* kControlCharacter = L"Invalid control character.";
constexpr const wchar_t* kWhitespaceCharacter = L"Invalid whitespace character.";
constexpr const wchar_t* kAfterClose = L"Invalid character after a matching close.";
constexpr const wchar_t* kFirstCharacter = L"Invalid first character, expected array, object or comment.";
constexpr const wchar_t* kCommentBlock = L"Invalid comment block.";
constexpr const wchar_t* kSingleQuote = L"Invalid single quote.";
constexpr const wchar_t* kObjectStartSeparator = L"Invalid separator at start of object.";
constexpr const wchar_t* kObjectExtraSeparator = L"Invalid extra separator, expected object name.";
constexpr const wchar_t* kObjectEnd = L"Invalid end of object, expected another object name after separator.";
constexpr const wchar_t* kUnquotedName = L"Invalid unquoted object name.";
constexpr const wchar_t* kNameEnd = L"Invalid end of object name, expected colon not found.";
constexpr const wchar_t* kStringFormat = L"Invalid string format.";
constexpr const wchar_t* kStringEnd = L"Invalid end of string.";
constexpr const wchar_t* kArrayStartSeparator = L"Invalid separator at start of array.";
constexpr const wchar_t* kArrayExtraSeparator = L"Invalid extra separator, expected value.";
constexpr const wchar_t* kArrayEnd = L"Invalid end of array, expected another value after separator.";
constexpr const wchar_t* kNotClosed = L"Invalid format, matching closing character not found.";
constexpr const wchar_t* kTooDeep = L"Invalid format, nesting too deep.";
} // namespace Message

bool IsWhiteControl(wchar_t c)
{
    return c >= L'\t' && c <= L'\r'; // tab, line feed, vertical tab, form feed, carriage return
}

// Control characters have already been refused unless allowed, so every
// white-space character seen here is allowed.
bool IsWhite(wchar_t c)
{
    return c == L' ' || IsWhiteControl(c);
}

// Returns a part of the same characters without copying, so the result is valid only as long as
// the text behind it.
std::wstring_view Trimmed(std::wstring_view text)
{
    while (!text.empty() && IsWhite(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsWhite(text.back()))
        text.remove_suffix(1);
    return text;
}

// One open container or comment. The sub-state says what the frame expects next and uses the
// constants of its own kind. For a comment, value is null; member is set by AddMember before a
// value can be read into it.
struct JsonParserFrame
{
    int kind;
    int subState;
    JsonValue* value;            // the container being filled
    JsonValue* member = nullptr; // object: the member receiving the value
    bool starSeen = false;       // block comment: the last character was "*"
};
} // namespace

// Consumes the text one character at a time: Step sends each to the handler of the top frame,
// which changes its sub-state, pushes a frame or pops one. Values are built directly inside the
// root. An object serves one text only, since the stack, the closed flag and the error are not
// reset.
class JsonParser
{
  public:
    JsonParser(JsonValue& root, unsigned flags) : m_root(root), m_flags(flags) {}

    // The position and message of the first error, or null on success.
    const wchar_t* Run(std::wstring_view text, int& errorPosition)
    {
        for (size_t position = 0; position < text.size(); ++position)
        {
            if (!Step(text[position]))
            {
                // What was parsed before the error stays in the root, unlike in the case of an
                // unclosed text below.
                KeepCollectedText();
                errorPosition = static_cast<int>(position);
                return m_error;
            }
        }
        // Frames left at the end mean an open container or comment. The error position is then the
        // text length, one past the last character.
        if (!m_stack.empty())
        {
            m_root.Clear();
            errorPosition = static_cast<int>(text.size());
            return Message::kNotClosed;
        }
        return nullptr;
    }

  private:
    bool Fail(const wchar_t* message)
    {
        m_error = message;
        return false;
    }

    bool Step(wchar_t c)
    {
        // Comes before any state is looked at, so the rule holds inside quoted texts and comments
        // too. Without the flag even a tab in a string is refused; with it, only the five
        // white-space controls pass.
        if (c < L' ')
        {
            if (!(m_flags & JsonFlags::kControlWhitespace))
                return Fail(Message::kWhitespaceCharacter);
            if (!IsWhiteControl(c))
                return Fail(Message::kControlCharacter);
        }
        // Only white space may follow the root. A comment there is an error, although one before
        // the root is accepted.
        if (m_rootClosed)
            return IsWhite(c) || Fail(Message::kAfterClose);
        if (m_stack.empty())
            return BeforeRoot(c);
        switch (m_stack.back().kind)
        {
        case kFrameComment:
            return InComment(c);
        case kFrameObject:
            return InObject(c);
        default:
            return InArray(c);
        }
    }

    // Runs until the root opens. A leading comment is a frame of its own, and when it is popped
    // the empty stack leads back here.
    bool BeforeRoot(wchar_t c)
    {
        if (IsWhite(c))
            return true;
        if (c == L'/')
            return PushComment(kCommentOpened);
        if (c == L'[' || c == L'{')
            return OpenContainer(m_root, c);
        return Fail(Message::kFirstCharacter);
    }

    bool InComment(wchar_t c)
    {
        JsonParserFrame& frame = m_stack.back();
        switch (frame.subState)
        {
        // Only "/" has been read so far, and the second character decides the kind of comment.
        case kCommentOpened:
            if (c == L'*')
                frame.subState = kCommentBlock;
            else if (c == L'/')
                frame.subState = kCommentLine;
            else
                return Fail(Message::kCommentBlock);
            return true;
        case kCommentBlock:
            // The "*" must stand inside the comment: "/*/" does not close it.
            if (c == L'/' && frame.starSeen)
                m_stack.pop_back();
            else
                frame.starSeen = c == L'*';
            return true;
        default:
            // In a CR LF pair the CR ends the comment and the LF reaches the frame below as white
            // space.
            if (c == L'\n' || c == L'\r')
                m_stack.pop_back();
            return true;
        }
    }

    bool InObject(wchar_t c)
    {
        JsonParserFrame& frame = m_stack.back();
        switch (frame.subState)
        {
        case kContainerOpen:
        case kObjectAfterSeparator:
            return ObjectBeforeName(frame, c);
        case kQuotedName:
            // A quote ends the name only when no escape is pending. In "a\"b" the quote after the
            // backslash is fed to the scanner as part of the name.
            if (c == m_quote && m_scanner.Status() == kJsonTextComplete)
            {
                // Holds the decoded name; the member itself is created only at the colon.
                m_name = m_scanner.Text();
                frame.subState = kAfterName;
            }
            else
            {
                m_scanner.Feed(c);
            }
            return true;
        case kUnquotedName:
            if (c == L':')
            {
                // The colon directly follows the name, so the step through kAfterName is skipped.
                AddMember(frame, m_collected);
                frame.subState = kValueExpected;
            }
            else if (IsWhite(c))
            {
                // White space ends an unquoted name. The name is also kept in m_name because
                // kAfterName adds the member again at the colon.
                m_name = m_collected;
                AddMember(frame, m_name);
                frame.subState = kAfterName;
            }
            else if ((c == L'*' || c == L'/') && m_collected.back() == L'/')
            {
                m_collected.pop_back();
                m_name = m_collected;
                AddMember(frame, m_name);
                // Set before the push, which may move the frames in memory and leave this
                // reference dangling.
                frame.subState = kAfterName;
                return PushComment(c == L'*' ? kCommentBlock : kCommentLine);
            }
            else
            {
                m_collected += c;
            }
            return true;
        case kAfterName:
            if (c == L':')
            {
                AddMember(frame, m_name);
                frame.subState = kValueExpected;
                return true;
            }
            if (IsWhite(c))
                return true;
            if (c == L'/')
                return PushComment(kCommentOpened);
            return Fail(Message::kNameEnd);
        case kValueExpected:
            // The member lives in the parent container and not on the stack, so its address
            // survives the push of a new frame.
            if (c == L'[' || c == L'{')
                return OpenContainer(*frame.member, c);
            if (IsWhite(c))
                return true;
            if (c == L'/')
                return PushComment(kCommentOpened);
            // The first character decides whether the value is quoted, and later characters rely
            // on the m_quote set here.
            StartCollecting(c);
            *frame.member = KvString(m_collected.c_str());
            frame.subState = kCollectingValue;
            return true;
        default:
            return CollectMemberValue(frame, c);
        }
    }

    // Serves both the start of an entry and the place after a comma. The two differ only in
    // whether a comma or a closing brace is allowed.
    bool ObjectBeforeName(JsonParserFrame& frame, wchar_t c)
    {
        if (c == L'"' || c == L'\'')
        {
            if (c == L'\'' && !(m_flags & JsonFlags::kSingleQuotes))
                return Fail(Message::kSingleQuote);
            m_quote = c;
            // The scanner is shared by names and values, so the previous text has to be dropped
            // first.
            m_scanner.Reset();
            frame.subState = kQuotedName;
            return true;
        }
        if (c == L',')
            return Separate(frame, kObjectAfterSeparator, Message::kObjectStartSeparator,
                            Message::kObjectExtraSeparator);
        if (c == L'}')
            return Close(frame, kObjectAfterSeparator, Message::kObjectEnd);
        if (IsWhite(c))
            return true;
        if (c == L'/')
            return PushComment(kCommentOpened);
        // Checked last, when the character can only be the start of a bare name.
        if (!(m_flags & JsonFlags::kUnquotedNames))
            return Fail(Message::kUnquotedName);
        m_collected.assign(1, c);
        frame.subState = kUnquotedName;
        return true;
    }

    bool CollectMemberValue(JsonParserFrame& frame, wchar_t c)
    {
        if (m_quote)
            return CollectQuoted(c, *frame.member);
        // An unquoted value runs to the next comma or closing brace, and anything else, slashes
        // and white space included, is text. In {"a":12 ,"b":3} the text is "12 " when the comma
        // arrives; StoreScalar trims it and the member becomes 12.
        if (c != L',' && c != L'}')
        {
            m_collected += c;
            return true;
        }
        if (!StoreScalar(*frame.member))
            return false;
        // The character that ends the value is also the separator or the closing brace. It is
        // handled here because Step does not deliver it again.
        if (c == L'}')
            return CloseContainer();
        frame.subState = kObjectAfterSeparator;
        return true;
    }

    bool InArray(wchar_t c)
    {
        JsonParserFrame& frame = m_stack.back();
        // While an element is being collected, commas, brackets and slashes belong to
        // CollectElement, so this test comes before the others.
        if (frame.subState == kCollectingValue)
            return CollectElement(frame, c);
        if (c == L',')
            return Separate(frame, kValueExpected, Message::kArrayStartSeparator, Message::kArrayExtraSeparator);
        if (c == L']')
            return Close(frame, kValueExpected, Message::kArrayEnd);
        // The empty element is appended first, so that the child container is filled in its final
        // place.
        if (c == L'[' || c == L'{')
            return OpenContainer(AppendElement(frame, JsonValue()), c);
        if (c == L'/')
            return PushComment(kCommentOpened);
        if (IsWhite(c))
            return true;
        StartCollecting(c);
        frame.subState = kCollectingValue;
        return true;
    }

    bool CollectElement(JsonParserFrame& frame, wchar_t c)
    {
        if (m_quote)
        {
            JsonValue element;
            if (!CollectQuoted(c, element))
                return false;
            // CollectQuoted reports the closing quote only through this sub-state. Until then the
            // temporary element is empty and is dropped.
            if (frame.subState == kContainerOpen)
                AppendElement(frame, std::move(element));
            return true;
        }
        if (c != L',' && c != L']')
        {
            m_collected += c;
            return true;
        }
        // The element is appended only after it has been parsed, so a malformed one does not show
        // up in the array.
        JsonValue element;
        if (!StoreScalar(element))
            return false;
        AppendElement(frame, std::move(element));
        if (c == L']')
            return CloseContainer();
        frame.subState = kValueExpected;
        return true;
    }

    // A quoted value ends at the first quote that completes its escapes;
    // commas and brackets inside it are text.
    bool CollectQuoted(wchar_t c, JsonValue& target)
    {
        if (c == m_quote)
        {
            // The status is read before the quote is fed, since it tells whether the text up to
            // here is complete. An incomplete one means that this quote belongs to an escape.
            const int status = m_scanner.Status();
            if (status == kJsonTextMalformed)
                return Fail(Message::kStringFormat);
            if (status == kJsonTextComplete)
            {
                target = KvString(m_scanner.Text().c_str());
                m_stack.back().subState = kContainerOpen;
                return true;
            }
        }
        // The raw text is kept beside the scanner's decoded one; if parsing fails,
        // KeepCollectedText stores the raw form.
        m_collected += c;
        m_scanner.Feed(c);
        return true;
    }

    bool StoreScalar(JsonValue& target)
    {
        // Collecting starts at a character that is not white, so trimming matters for the white
        // space before the comma or bracket.
        const int result = JsonParseScalar(Trimmed(m_collected), m_flags, target);
        if (result == kJsonTextMalformed)
            return Fail(Message::kStringFormat);
        if (result == kJsonTextIncomplete)
            return Fail(Message::kStringEnd);
        return true;
    }

    void StartCollecting(wchar_t c)
    {
        // For a quoted text the opening quote goes into m_collected but not into the scanner,
        // which sees the contents only.
        m_collected.assign(1, c);
        // Single-quoted texts are taken whole in arrays too, so that what the
        // writer puts out with single quotes reads back with the same flags.
        const bool quote = c == L'"' || (c == L'\'' && (m_flags & JsonFlags::kSingleQuotes));
        m_quote = quote ? c : 0;
        if (quote)
            m_scanner.Reset();
    }

    // On an error the member being collected keeps the text read so far.
    void KeepCollectedText()
    {
        if (m_stack.empty())
            return;
        // In {"a":12 followed by a tab that the flags do not allow, the error is at position 7 and
        // the member a keeps the text "12". An unfinished array element is not kept.
        const JsonParserFrame& frame = m_stack.back();
        if (frame.kind == kFrameObject && frame.subState == kCollectingValue)
            *frame.member = KvString(std::wstring(Trimmed(m_collected)).c_str());
    }

    // Emptying the member makes the last of several equal names win: {"a":1,"a":2} leaves 2. It
    // also makes the second call for a name followed by white space harmless.
    void AddMember(JsonParserFrame& frame, const std::wstring& name)
    {
        frame.member = &frame.value->GetOrAddMember(KvString(name.c_str()));
        frame.member->Clear();
    }

    // The frame must belong to an array, because std::get throws for any other payload. The
    // returned reference holds until the next element is appended.
    static JsonValue& AppendElement(JsonParserFrame& frame, JsonValue&& element)
    {
        auto& elements = *std::get<std::unique_ptr<JsonValue::ArrayVector>>(frame.value->m_payload);
        elements.push_back(std::move(element));
        return elements.back();
    }

    bool OpenContainer(JsonValue& target, wchar_t bracket)
    {
        // Refused before the target is changed. Comment frames are not counted, so the depth can
        // be lower than the stack size.
        if (m_depth >= kJsonMaxNestingDepth)
            return Fail(Message::kTooDeep);
        if (bracket == L'[')
            target.MakeEmptyArray();
        else
            target.MakeEmptyObject();
        // Element and member addresses stay valid while the frame is open: a
        // container gets no new entry until its open child is closed.
        m_stack.push_back({bracket == L'[' ? kFrameArray : kFrameObject, kContainerOpen, &target});
        ++m_depth;
        return true;
    }

    // A "," between entries: never first, never twice.
    bool Separate(JsonParserFrame& frame, int afterSeparator, const wchar_t* atStart, const wchar_t* repeated)
    {
        // In "[," nothing has been added yet, which tells a leading comma from a repeated one.
        if (frame.value->Size() == 0)
            return Fail(atStart);
        // The sub-state still shows the previous comma, as at the second one in [1,,2].
        if (frame.subState == afterSeparator)
            return Fail(repeated);
        frame.subState = afterSeparator;
        return true;
    }

    // The closing bracket, never right after a ",".
    bool Close(const JsonParserFrame& frame, int afterSeparator, const wchar_t* afterSeparatorMessage)
    {
        // Refuses [1,] and {"a":1,}, while an empty container passes because its sub-state is
        // still kContainerOpen.
        if (frame.subState == afterSeparator)
            return Fail(afterSeparatorMessage);
        return CloseContainer();
    }

    // Pops the frame, so a caller's reference to it must not be used afterwards.
    bool CloseContainer()
    {
        m_stack.pop_back();
        --m_depth;
        // The closed container was the value its parent was waiting for, so the parent now stands
        // after a complete entry.
        if (m_stack.empty())
            m_rootClosed = true;
        else
            m_stack.back().subState = kContainerOpen;
        return true;
    }

    // The frame below keeps its sub-state, so parsing resumes exactly where the comment began. The
    // push may move the frames; callers return without touching their references again.
    bool PushComment(int subState)
    {
        m_stack.push_back({kFrameComment, subState, nullptr});
        return true;
    }

    JsonValue& m_root;
    const unsigned m_flags;
    std::vector<JsonParserFrame> m_stack;
    int m_depth = 0; // open containers
    bool m_rootClosed = false;
    const wchar_t* m_error = nullptr;

    // The text being collected: only the top frame ever collects.
    std::wstring m_collected;
    wchar_t m_quote = 0; // quote of the quoted name or value, 0 for an unquoted value
    JsonEscapeScanner m_scanner;
    std::wstring m_name; // a complete name waiting for its colon
};

namespace
{
void FillError(JsonParseError& error, std::wstring_view text, int position, const wchar_t* message)
{
    const std::wstring_view before = text.substr(0, static_cast<size_t>(position));
    int lineFeeds = 0;
    for (wchar_t c : before)
        lineFeeds += c == L'\n';
    const size_t lastLineFeed = before.rfind(L'\n');
    // Without a line feed before the error the line starts at 0, which gives column 1 for position
    // 0. Only line feeds count, so a lone carriage return starts no new line.
    const int lineStart = lastLineFeed == std::wstring_view::npos ? 0 : static_cast<int>(lastLineFeed) + 1;
    error.line = 1 + lineFeeds;
    error.column = position - lineStart + 1;
    error.position = position;
    error.message = message;
}
} // namespace

// Replaces the current contents in any case, also when parsing fails. The caller's error is reset
// before parsing, so after a success it holds no details of an earlier failure.
bool JsonValue::Parse(const KvString& source, unsigned flags, JsonParseError* error)
{
    const KvString text(source); // source may be text held by this value
    Clear();
    JsonParseError found;
    if (error)
        *error = JsonParseError();

    const std::wstring_view view(text.GetString(), static_cast<size_t>(text.GetLength()));
    int position = 0;
    const wchar_t* message = view.empty() ? Message::kEmptyText : JsonParser(*this, flags).Run(view, position);
    if (!message)
        return true;

    // The details are filled in even when the caller passed no error object, because the trace
    // line needs them.
    FillError(found, view, position, message);
    CrashHandlerTraceW(TraceLevel::kError, L"JSON: %ls at line %d, column %d (position %d)", message, found.line,
                       found.column, found.position);
    if (error)
        *error = found;
    return false;
}
