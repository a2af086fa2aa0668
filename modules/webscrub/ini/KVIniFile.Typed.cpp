// The typed reads and writes of a handle: numbers, hexadecimal numbers,
// rectangles, byte blocks and fonts, all kept as texts in the content.
#include "modules/webscrub/ini/KVIniFile.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

namespace webscrub
{
namespace
{
// Cut from both ends of a hexadecimal text before it is read, so that "[1f]" and "(1f)," both
// count as 1f.
constexpr wchar_t kHexTrim[] = L" \\/()[].,_";
// Sixteen digits of 4 bits each fill a ULONGLONG.
constexpr size_t kMaxHexDigits = 16;
constexpr wchar_t kHexDigits[] = L"0123456789abcdef";

// Characters between the first and the last one kept stay, even when they are in the list.
std::wstring Trimmed(const std::wstring& text, const wchar_t* characters)
{
    const size_t first = text.find_first_not_of(characters);
    if (first == std::wstring::npos)
        return std::wstring();
    // A first character was found, so a last one exists too and the length is at least 1.
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

std::wstring TrimmedBlanks(const std::wstring& text)
{
    return Trimmed(text, L" \t\r\n\v\f");
}

std::wstring Formatted(const wchar_t* format, ...)
{
    // The buffer starts zeroed and at most 63 of its 64 places are filled, so the text is
    // terminated even when it is cut; _vsnwprintf adds no zero of its own in that case.
    wchar_t text[64] = {};
    va_list arguments;
    va_start(arguments, format);
    _vsnwprintf(text, 63, format, arguments);
    va_end(arguments);
    return text;
}

// The first run of decimal digits anywhere in the text, negative when a "-" stands right before it.
bool FirstNumber(const std::wstring& text, LONGLONG& number)
{
    // "size -12pt" gives -12 and "12.7" gives 12, while "- 12" gives 12 because a blank parts the
    // sign from the digits.
    const size_t start = text.find_first_of(L"0123456789");
    if (start == std::wstring::npos)
        return false;
    // Unsigned, so that a run too long for any field wraps instead of overflowing.
    ULONGLONG value = 0;
    for (size_t at = start; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
        value = value * 10 + static_cast<ULONGLONG>(text[at] - L'0');
    number = static_cast<LONGLONG>(value);
    // The negation is done unsigned: 12 becomes 2^64 - 12, which the cast reads as -12.
    if (start > 0 && text[start - 1] == L'-')
        number = static_cast<LONGLONG>(0 - value);
    return true;
}

// A signed decimal number after optional blanks, as a "%I64d" scan takes it.
bool ScanInteger(const std::wstring& text, LONGLONG& number)
{
    // wcstoll stops at the first character it cannot use, so "42 px" gives 42. When end has not
    // moved there was no number, and the caller's variable stays untouched. A number beyond the
    // range comes back as the nearest limit.
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    const LONGLONG value = wcstoll(begin, &end, 10);
    if (end == begin)
        return false;
    number = value;
    return true;
}

bool ScanDouble(const std::wstring& text, double& number)
{
    // The same rule as in ScanInteger: "1.5x" gives 1.5. The decimal point is the one of the C
    // locale in force.
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    const double value = wcstod(begin, &end);
    if (end == begin)
        return false;
    number = value;
    return true;
}

// One row of a name table. A null name ends the table, so the lookups need no length.
struct FontName
{
    const wchar_t* name;
    LONG value;
};

// Some names share a value, such as FW_EXTRALIGHT and FW_ULTRALIGHT with 200. Reading understands
// both, but FontText writes the first one that fits, so the order of the rows decides the spelling
// in the file.
constexpr FontName kWeightNames[] = {{L"FW_DONTCARE", FW_DONTCARE},     {L"FW_THIN", FW_THIN},
                                     {L"FW_EXTRALIGHT", FW_EXTRALIGHT}, {L"FW_LIGHT", FW_LIGHT},
                                     {L"FW_NORMAL", FW_NORMAL},         {L"FW_MEDIUM", FW_MEDIUM},
                                     {L"FW_SEMIBOLD", FW_SEMIBOLD},     {L"FW_BOLD", FW_BOLD},
                                     {L"FW_EXTRABOLD", FW_EXTRABOLD},   {L"FW_HEAVY", FW_HEAVY},
                                     {L"FW_ULTRALIGHT", FW_ULTRALIGHT}, {L"FW_REGULAR", FW_REGULAR},
                                     {L"FW_DEMIBOLD", FW_DEMIBOLD},     {L"FW_ULTRABOLD", FW_ULTRABOLD},
                                     {L"FW_BLACK", FW_BLACK},           {nullptr, 0}};
// HANGUL_CHARSET and HANGEUL_CHARSET are the same number; the one listed first is written.
constexpr FontName kCharsetNames[] = {{L"ANSI_CHARSET", ANSI_CHARSET},
                                      {L"BALTIC_CHARSET", BALTIC_CHARSET},
                                      {L"CHINESEBIG5_CHARSET", CHINESEBIG5_CHARSET},
                                      {L"DEFAULT_CHARSET", DEFAULT_CHARSET},
                                      {L"EASTEUROPE_CHARSET", EASTEUROPE_CHARSET},
                                      {L"GB2312_CHARSET", GB2312_CHARSET},
                                      {L"GREEK_CHARSET", GREEK_CHARSET},
                                      {L"HANGUL_CHARSET", HANGUL_CHARSET},
                                      {L"HANGEUL_CHARSET", HANGEUL_CHARSET},
                                      {L"MAC_CHARSET", MAC_CHARSET},
                                      {L"OEM_CHARSET", OEM_CHARSET},
                                      {L"RUSSIAN_CHARSET", RUSSIAN_CHARSET},
                                      {L"SHIFTJIS_CHARSET", SHIFTJIS_CHARSET},
                                      {L"SYMBOL_CHARSET", SYMBOL_CHARSET},
                                      {L"TURKISH_CHARSET", TURKISH_CHARSET},
                                      {L"JOHAB_CHARSET", JOHAB_CHARSET},
                                      {L"HEBREW_CHARSET", HEBREW_CHARSET},
                                      {L"ARABIC_CHARSET", ARABIC_CHARSET},
                                      {L"THAI_CHARSET", THAI_CHARSET},
                                      {L"VIETNAMESE_CHARSET", VIETNAMESE_CHARSET},
                                      {nullptr, 0}};
constexpr FontName kPrecisionNames[] = {{L"OUT_DEFAULT_PRECIS", OUT_DEFAULT_PRECIS},
                                        {L"OUT_STRING_PRECIS", OUT_STRING_PRECIS},
                                        {L"OUT_CHARACTER_PRECIS", OUT_CHARACTER_PRECIS},
                                        {L"OUT_STROKE_PRECIS", OUT_STROKE_PRECIS},
                                        {L"OUT_TT_PRECIS", OUT_TT_PRECIS},
                                        {L"OUT_DEVICE_PRECIS", OUT_DEVICE_PRECIS},
                                        {L"OUT_RASTER_PRECIS", OUT_RASTER_PRECIS},
                                        {L"OUT_TT_ONLY_PRECIS", OUT_TT_ONLY_PRECIS},
                                        {L"OUT_OUTLINE_PRECIS", OUT_OUTLINE_PRECIS},
                                        {L"OUT_SCREEN_OUTLINE_PRECIS", OUT_SCREEN_OUTLINE_PRECIS},
                                        {nullptr, 0}};
constexpr FontName kClipNames[] = {{L"CLIP_DEFAULT_PRECIS", CLIP_DEFAULT_PRECIS},
                                   {L"CLIP_CHARACTER_PRECIS", CLIP_CHARACTER_PRECIS},
                                   {L"CLIP_STROKE_PRECIS", CLIP_STROKE_PRECIS},
                                   {L"CLIP_MASK", CLIP_MASK},
                                   {L"CLIP_LH_ANGLES", CLIP_LH_ANGLES},
                                   {L"CLIP_TT_ALWAYS", CLIP_TT_ALWAYS},
                                   {L"CLIP_EMBEDDED", CLIP_EMBEDDED},
                                   {nullptr, 0}};
constexpr FontName kQualityNames[] = {{L"DEFAULT_QUALITY", DEFAULT_QUALITY},
                                      {L"DRAFT_QUALITY", DRAFT_QUALITY},
                                      {L"PROOF_QUALITY", PROOF_QUALITY},
                                      {L"NONANTIALIASED_QUALITY", NONANTIALIASED_QUALITY},
                                      {L"ANTIALIASED_QUALITY", ANTIALIASED_QUALITY},
                                      {L"CLEARTYPE_QUALITY", CLEARTYPE_QUALITY},
                                      {L"CLEARTYPE_NATURAL_QUALITY", CLEARTYPE_NATURAL_QUALITY},
                                      {nullptr, 0}};
constexpr FontName kPitchNames[] = {{L"DEFAULT_PITCH", DEFAULT_PITCH},
                                    {L"FIXED_PITCH", FIXED_PITCH},
                                    {L"VARIABLE_PITCH", VARIABLE_PITCH},
                                    {L"MONO_FONT", MONO_FONT},
                                    {nullptr, 0}};
constexpr FontName kFamilyNames[] = {{L"FF_DONTCARE", FF_DONTCARE},
                                     {L"FF_ROMAN", FF_ROMAN},
                                     {L"FF_SWISS", FF_SWISS},
                                     {L"FF_MODERN", FF_MODERN},
                                     {L"FF_SCRIPT", FF_SCRIPT},
                                     {L"FF_DECORATIVE", FF_DECORATIVE},
                                     {nullptr, 0}};

// A name of the table (without regard to case) or else a number in the value.
bool FontNumber(const std::wstring& value, const FontName* names, LONGLONG& number)
{
    // A null table skips the loop and leaves plain numbers. A name must match the whole value:
    // "FW_BOLD" gives 700 from the table, while "bold 700" matches no row and gives 700 by its
    // digits.
    for (const FontName* entry = names; entry && entry->name; ++entry)
        if (_wcsicmp(value.c_str(), entry->name) == 0)
        {
            number = entry->value;
            return true;
        }
    return FirstNumber(value, number);
}

std::wstring FontText(LONG value, const FontName* names)
{
    // A value without a name is written unsigned. A width of -1 becomes "4294967295", and the cast
    // to LONG in SetFontField turns that back into -1 on reading.
    for (const FontName* entry = names; entry && entry->name; ++entry)
        if (entry->value == value)
            return entry->name;
    return Formatted(L"%u", static_cast<unsigned>(value));
}

// How a field travels between font and text. kName is copied as text, and kHeight is written with
// its sign; the other fields are written through FontText and read through FontNumber.
enum class FontRule
{
    kHeight,
    kNumber,
    kFlag,
    kLowByte,
    kPitch,
    kFamily,
    kName,
};

// The suffix is appended to the caller's key, so that the key "Title" leads to the entry
// "Title.height". A field without a name table is written as a number.
struct FontField
{
    const wchar_t* suffix;
    FontRule rule;
    const FontName* names;
};

// The position of a row is the number that FontFieldValue and SetFontField switch on. A row that
// is added, removed or moved here needs the same change in both, or values land in the wrong
// LOGFONTW field.
constexpr FontField kFontFields[] = {
    {L".height", FontRule::kHeight, nullptr},
    {L".width", FontRule::kNumber, nullptr},
    {L".escapement", FontRule::kNumber, nullptr},
    {L".orientation", FontRule::kNumber, nullptr},
    {L".weight", FontRule::kNumber, kWeightNames},
    {L".italic", FontRule::kFlag, nullptr},
    {L".underline", FontRule::kFlag, nullptr},
    {L".strikeout", FontRule::kFlag, nullptr},
    {L".charset", FontRule::kLowByte, kCharsetNames},
    {L".precision", FontRule::kLowByte, kPrecisionNames},
    {L".clip", FontRule::kLowByte, kClipNames},
    {L".quality", FontRule::kLowByte, kQualityNames},
    {L".pitch", FontRule::kPitch, kPitchNames},
    {L".family", FontRule::kFamily, kFamilyNames},
    {L".name", FontRule::kName, nullptr},
};

// The LOGFONTW field of each row of kFontFields, in the same order.
LONG FontFieldValue(const LOGFONTW& font, int row)
{
    switch (row)
    {
    case 0:
        return font.lfHeight;
    case 1:
        return font.lfWidth;
    case 2:
        return font.lfEscapement;
    case 3:
        return font.lfOrientation;
    case 4:
        return font.lfWeight;
    case 5:
        return font.lfItalic;
    case 6:
        return font.lfUnderline;
    case 7:
        return font.lfStrikeOut;
    case 8:
        return font.lfCharSet;
    case 9:
        return font.lfOutPrecision;
    case 10:
        return font.lfClipPrecision;
    case 11:
        return font.lfQuality;
    case 12:
        // One byte carries two fields, the pitch in its lowest two bits and the family in its
        // upper four. 0x22 gives 2 (VARIABLE_PITCH) here and 0x20 (FF_SWISS) in the next case.
        return font.lfPitchAndFamily & 0x03;
    case 13:
        return font.lfPitchAndFamily & 0xF0;
    // The name row comes here, as it has no number.
    default:
        return 0;
    }
}

void SetFontField(LOGFONTW& font, int row, LONGLONG number)
{
    // The fields of one byte take the low 8 bits only, so 300 becomes 44.
    const auto low = static_cast<BYTE>(number & 0xFF);
    switch (row)
    {
    case 0:
        // Either sign ends up negative, which the font mapper takes as the character height and
        // not the cell height: 16 and -16 both give -16.
        font.lfHeight = -static_cast<LONG>(number < 0 ? -number : number);
        break;
    case 1:
        font.lfWidth = static_cast<LONG>(number);
        break;
    case 2:
        font.lfEscapement = static_cast<LONG>(number);
        break;
    case 3:
        font.lfOrientation = static_cast<LONG>(number);
        break;
    case 4:
        font.lfWeight = static_cast<LONG>(number);
        break;
    case 5:
        // Any number except 0 switches the flag on, so 255 in the file becomes 1. Underline and
        // strikeout follow the same rule.
        font.lfItalic = number != 0 ? 1 : 0;
        break;
    case 6:
        font.lfUnderline = number != 0 ? 1 : 0;
        break;
    case 7:
        font.lfStrikeOut = number != 0 ? 1 : 0;
        break;
    case 8:
        font.lfCharSet = low;
        break;
    case 9:
        font.lfOutPrecision = low;
        break;
    case 10:
        font.lfClipPrecision = low;
        break;
    case 11:
        font.lfQuality = low;
        break;
    case 12:
        // Only the pitch bits are replaced, so a family already set survives: 0x30 with pitch 1
        // becomes 0x31.
        font.lfPitchAndFamily = static_cast<BYTE>((font.lfPitchAndFamily & ~0x03) | (low & 0x03));
        break;
    case 13:
        // The lower four bits stay, so a pitch already set survives: 0x31 with FF_SWISS (0x20)
        // becomes 0x21.
        font.lfPitchAndFamily = static_cast<BYTE>((font.lfPitchAndFamily & 0x0F) | (low & 0xF0));
        break;
    default:
        break;
    }
}
} // namespace

// --- numbers ---

LONGLONG CKVIniFile::GetProfileInt64(const wchar_t* section, const wchar_t* key, LONGLONG defaultValue)
{
    // The default goes in as text, so that a missing key passes through the same scan as a stored
    // number. A stored text that does not begin with a number, such as "abc", gives the default as
    // well.
    const std::wstring fallback = std::to_wstring(defaultValue);
    LONGLONG number = 0;
    return ScanInteger(GetProfileString(section, key, fallback.c_str()).GetString(), number) ? number : defaultValue;
}

double CKVIniFile::GetProfileDouble(const wchar_t* section, const wchar_t* key, double defaultValue)
{
    const std::wstring fallback = Formatted(L"%lf", defaultValue);
    double number = 0;
    return ScanDouble(GetProfileString(section, key, fallback.c_str()).GetString(), number) ? number : defaultValue;
}

LONGLONG CKVIniFile::GetInt64(const wchar_t* section, const wchar_t* key, LONGLONG defaultValue)
{
    return GetProfileInt64(section, key, defaultValue);
}

double CKVIniFile::GetDouble(const wchar_t* section, const wchar_t* key, double defaultValue)
{
    return GetProfileDouble(section, key, defaultValue);
}

bool CKVIniFile::WriteProfileUInt(const wchar_t* section, const wchar_t* key, UINT value)
{
    // Writable is asked first; when it says no, nothing is formatted or written and the result is
    // false. The other typed writes follow the same order. With %u a value above 2147483647 keeps
    // its size and does not turn negative.
    return Writable() && WritePrivateProfileString(section, key, Formatted(L"%u", value).c_str());
}

bool CKVIniFile::WriteProfileInt(const wchar_t* section, const wchar_t* key, int value)
{
    return Writable() && WritePrivateProfileString(section, key, Formatted(L"%d", value).c_str());
}

bool CKVIniFile::WriteProfileInt64(const wchar_t* section, const wchar_t* key, LONGLONG value)
{
    return Writable() && WritePrivateProfileString(section, key, std::to_wstring(value).c_str());
}

bool CKVIniFile::WriteProfileDouble(const wchar_t* section, const wchar_t* key, double value)
{
    return Writable() && WritePrivateProfileString(section, key, Formatted(L"%lf", value).c_str());
}

bool CKVIniFile::WriteUInt(const wchar_t* section, const wchar_t* key, UINT value)
{
    return WriteProfileUInt(section, key, value);
}

bool CKVIniFile::WriteInt(const wchar_t* section, const wchar_t* key, int value)
{
    return WriteProfileInt(section, key, value);
}

bool CKVIniFile::WriteInt64(const wchar_t* section, const wchar_t* key, LONGLONG value)
{
    return WriteProfileInt64(section, key, value);
}

bool CKVIniFile::WriteDouble(const wchar_t* section, const wchar_t* key, double value)
{
    return WriteProfileDouble(section, key, value);
}

// --- hexadecimal numbers and rectangles ---

ULONGLONG CKVIniFile::GetHex64(const wchar_t* section, const wchar_t* key, ULONGLONG defaultValue)
{
    // With an empty text as default, a missing key, an empty value and a value made only of
    // trimmed characters all leave no digits and give defaultValue.
    const std::wstring digits = Trimmed(GetString(section, key, L"").GetString(), kHexTrim);
    if (digits.empty() || digits.size() > kMaxHexDigits)
        return defaultValue;
    // An unsigned long has 32 bits on Windows, so wcstoul can take eight digits at most; longer
    // texts are read in two halves.
    if (digits.size() <= 8)
        return wcstoul(digits.c_str(), nullptr, 16);
    // The lower half always gets eight digits and the upper half the rest. "1a2b3c4d5e" has 10
    // digits, so split is 2, high is 0x1a, low is 0x2b3c4d5e, and the result is 0x1a2b3c4d5e.
    const size_t split = digits.size() - 8;
    const ULONGLONG high = wcstoul(digits.substr(0, split).c_str(), nullptr, 16);
    const ULONGLONG low = wcstoul(digits.substr(split).c_str(), nullptr, 16);
    return (high << 32) | low;
}

bool CKVIniFile::WriteHex64(const wchar_t* section, const wchar_t* key, ULONGLONG value)
{
    // Lower-case digits without prefix or leading zeros.
    std::wstring text;
    // The lowest digit comes out first and each next one goes in before it: 0x1f gives "f" and
    // then "1f". The test stands at the end so that 0 still yields the digit "0".
    do
    {
        text.insert(text.begin(), kHexDigits[value & 0x0F]);
        value >>= 4;
    } while (value != 0);
    return Writable() && WriteString(section, key, text.c_str());
}

bool CKVIniFile::GetRect(const wchar_t* section, const wchar_t* key, RECT& rect)
{
    // Cleared before the read, so the caller gets zeros when the result is false, and sides that
    // the text does not name stay 0.
    rect = RECT{};
    wchar_t text[kRectCharacters] = {};
    if (GetPrivateProfileString(section, key, L"", text, kRectCharacters) == 0)
        return false;
    const std::wstring value = TrimmedBlanks(text);
    LONG* const parts[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
    size_t start = 0;
    for (LONG* part : parts)
    {
        // After the last part start lies one past the end. "10,20" sets left to 10 and top to 20;
        // then start is 6 with a size of 5, the loop ends, and right and bottom stay 0. The test
        // also keeps substr from being called with a start beyond the text, which would throw.
        if (start > value.size())
            break;
        size_t comma = value.find(L',', start);
        // The last part has no comma behind it and runs to the end of the text.
        if (comma == std::wstring::npos)
            comma = value.size();
        *part = wcstol(TrimmedBlanks(value.substr(start, comma - start)).c_str(), nullptr, 10);
        start = comma + 1;
    }
    return true;
}

bool CKVIniFile::WriteRect(const wchar_t* section, const wchar_t* key, const RECT& rect)
{
    wchar_t text[kRectCharacters] = {};
    // One place less than the buffer holds is offered, so the zero at its end remains.
    _snwprintf(text, kRectCharacters - 1, L"%i,%i,%i,%i", rect.left, rect.top, rect.right, rect.bottom);
    return Writable() && WriteString(section, key, text);
}

// --- byte blocks ---

bool CKVIniFile::WriteProfileBinary(const wchar_t* section, const wchar_t* key, const BYTE* buffer, DWORD size)
{
    // A null buffer is accepted with size 0 only; that writes an empty text.
    if (!Writable() || !key || (!buffer && size > 0))
        return false;
    // Held until the return, so that the pieces of one block are written without another holder of
    // this lock coming in between.
    CBaseInternLock guard(GetCriticalSection(), m_holdsLock);
    // Two digits for each byte, the upper half first: 0x1F becomes "1f". GetProfileBinary relies
    // on this order.
    auto hex = [&](DWORD from, DWORD count) {
        std::wstring text;
        text.reserve(2 * count);
        for (DWORD at = from; at < from + count; ++at)
        {
            text.push_back(kHexDigits[buffer[at] >> 4]);
            text.push_back(kHexDigits[buffer[at] & 0x0F]);
        }
        return text;
    };
    // A block that fits into one piece stands under the key itself. A larger one is spread over
    // key_0, key_1 and so on, the names that ReadBinaryPieces tries.
    if (size <= kBinaryPieceBytes)
        return WritePrivateProfileString(section, key, hex(0, size).c_str());
    bool written = false;
    for (DWORD from = 0, piece = 0; from < size; from += kBinaryPieceBytes, ++piece)
    {
        // The number in the name follows the position of the piece and starts at 0. The last piece
        // holds whatever is left, which may be a single byte.
        const std::wstring pieceKey = std::wstring(key) + L"_" + std::to_wstring(piece);
        written = WritePrivateProfileString(section, pieceKey.c_str(),
                                            hex(from, std::min<DWORD>(kBinaryPieceBytes, size - from)).c_str());
        // The first piece that is refused ends the loop and makes the result false.
        if (!written)
            break;
    }
    return written;
}

bool CKVIniFile::WriteBinary(const wchar_t* section, const wchar_t* key, const BYTE* buffer, DWORD size)
{
    return WriteProfileBinary(section, key, buffer, size);
}

bool CKVIniFile::ReadBinaryPieces(const wchar_t* section, const wchar_t* key, std::wstring& hex)
{
    hex.clear();
    // kBinaryNoEntry is handed in as the default, so getting it back means that the key is
    // missing. An empty default could not tell a missing key from an empty value. The key itself
    // goes before any pieces.
    const CString plain = GetProfileString(section, key, kBinaryNoEntry);
    if (plain != CString(kBinaryNoEntry))
    {
        hex = plain.GetString();
        // An odd count of digits cannot be whole bytes. An empty value passes, and
        // GetProfileBinary then finds 0 bytes and turns to the default.
        return hex.size() % 2 == 0;
    }
    // The pieces must be numbered without a gap, as the first missing number ends the block: with
    // key_0 and key_2 in the file only key_0 is read. When key_0 is missing too, there is no block
    // and the result is false.
    for (int piece = 0;; ++piece)
    {
        const std::wstring pieceKey = std::wstring(key) + L"_" + std::to_wstring(piece);
        const CString text = GetProfileString(section, pieceKey.c_str(), kBinaryNoEntry);
        if (text == CString(kBinaryNoEntry))
            return piece > 0;
        // Every piece on its own must hold whole bytes.
        if (text.GetLength() % 2 != 0)
            return false;
        hex += text.GetString();
    }
}

// On entry *size is the room in the buffer, on return the number of bytes placed there. True
// stands for stored data only; a default that was copied comes back with false.
bool CKVIniFile::GetProfileBinary(const wchar_t* section, const wchar_t* key, BYTE* buffer, DWORD* size,
                                  const BYTE* defaultBlock, DWORD defaultSize)
{
    // The default may lie inside the caller's buffer; the read must not overwrite it first.
    const std::vector<BYTE> fallback(defaultBlock, defaultBlock ? defaultBlock + defaultSize : defaultBlock);
    std::wstring hex;
    CBaseInternLock guard(GetCriticalSection(), m_holdsLock);
    // After a failed read hex may still hold the pieces gathered so far, so the count below
    // depends on present and not on hex alone.
    const bool present = guard.IsLocked() && key && ReadBinaryPieces(section, key, hex);
    const DWORD count = present ? static_cast<DWORD>(hex.size() / 2) : 0;
    if (count > 0)
    {
        if (!size)
            return false;
        // Without a buffer the caller asks for the room needed and gets the full count of stored
        // bytes.
        if (!buffer)
        {
            *size = count;
            return true;
        }
        // A buffer that is too small gets the bytes that fit, and the result is still true. A
        // caller that needs the whole block has to ask for its size first.
        const DWORD stored = std::min(count, *size);
        for (DWORD at = 0; at < stored; ++at)
        {
            // Each pair is copied out with a zero of its own, because wcstoul would otherwise read
            // on into the digits that follow. "1f00" gives 0x1f and then 0x00.
            const wchar_t pair[3] = {hex[2 * at], hex[2 * at + 1], L'\0'};
            buffer[at] = static_cast<BYTE>(wcstoul(pair, nullptr, 16));
        }
        *size = stored;
        return true;
    }
    if (buffer && size && !fallback.empty())
    {
        // The default is cut to the room in the buffer, like stored data.
        const DWORD copied = std::min<DWORD>(*size, static_cast<DWORD>(fallback.size()));
        std::copy(fallback.begin(), fallback.begin() + copied, buffer);
        *size = copied;
    }
    else if (size)
        *size = 0;
    return false;
}

bool CKVIniFile::GetBinary(const wchar_t* section, const wchar_t* key, BYTE* buffer, DWORD* size,
                           const BYTE* defaultBlock, DWORD defaultSize)
{
    return GetProfileBinary(section, key, buffer, size, defaultBlock, defaultSize);
}

// --- fonts ---

bool CKVIniFile::GetFont(const wchar_t* section, const wchar_t* key, LOGFONTW& font, FontCallback callback)
{
    if (!key)
        return false;
    CBaseInternLock guard(GetCriticalSection(), m_holdsLock);
    bool named = false;
    for (int row = 0; row < static_cast<int>(std::size(kFontFields)); ++row)
    {
        const FontField& field = kFontFields[row];
        const std::wstring value = GetString(section, (std::wstring(key) + field.suffix).c_str(), L"").GetString();
        // A missing or empty entry leaves the field as the caller passed it, so font must hold its
        // defaults on entry.
        if (value.empty())
            continue;
        if (field.rule == FontRule::kName)
        {
            // lfFaceName has LF_FACESIZE (32) places, so a longer name is cut to 31 characters to
            // leave room for the zero.
            const size_t length = std::min<size_t>(value.size(), LF_FACESIZE - 1);
            std::copy(value.begin(), value.begin() + length, font.lfFaceName);
            font.lfFaceName[length] = L'\0';
            named = true;
            continue;
        }
        LONGLONG number = 0;
        // A text with neither a known name nor a digit leaves the field alone.
        if (FontNumber(value, field.names, number))
            SetFontField(font, row, number);
    }
    // Called after the loop, so that the callback sees the font with every field already read, and
    // only when the file supplied a face name.
    if (named && callback)
        callback(&font);
    // True here means that a key was given, even when none of its entries exists.
    return true;
}

bool CKVIniFile::WriteFont(const wchar_t* section, const wchar_t* key, const LOGFONTW& font)
{
    if (!Writable() || !key)
        return false;
    CBaseInternLock guard(GetCriticalSection(), m_holdsLock);
    for (int row = 0; row < static_cast<int>(std::size(kFontFields)); ++row)
    {
        const FontField& field = kFontFields[row];
        std::wstring text;
        // wcsnlen stops at the end of the array, should the face name fill it without a zero.
        if (field.rule == FontRule::kName)
            text.assign(font.lfFaceName, wcsnlen(font.lfFaceName, LF_FACESIZE));
        else if (field.rule == FontRule::kHeight)
            text = Formatted(L"%d", font.lfHeight);
        else
            text = FontText(FontFieldValue(font, row), field.names);
        // The first entry that is refused ends the loop, and the remaining fields are not tried.
        if (!WriteString(section, (std::wstring(key) + field.suffix).c_str(), text.c_str()))
            return false;
    }
    return true;
}
} // namespace webscrub
