// The active character functions and the Unicode case tables behind them.
#include "modules/common/regtools/TextRoutines.h"

#include <atomic>
#include <mutex>
#include <new>

namespace regtools
{
namespace
{
// Answers case-insensitive questions about single characters through one of two function sets,
// selected by s_active. Until InitCaseTables succeeds, and again after the last user has called
// FreeCaseTables, the ASCII set answers and knows only the letters A to Z; in between, the table
// set looks characters up in data filled once from Windows. The public functions fetch the active
// set on each call. Users are counted under a mutex, while lookups go through atomics without it.
constexpr size_t kCharCount = 65536;
constexpr uint16_t kClassOther = 0;
constexpr uint16_t kClassLower = 1;
constexpr uint16_t kClassUpper = 3;

// Both arrays have one entry per 16-bit wchar_t value, so a character can index them without a
// range check. Together they take 65536 * 2 * 2 = 262144 bytes.
struct CaseTables
{
    uint16_t lower[kCharCount];
    uint16_t charClass[kCharCount];
};

struct CharFunctions
{
    bool (*equal)(wchar_t, wchar_t);
    int (*compare)(wchar_t, wchar_t);
    bool (*isUpper)(wchar_t);
    bool (*isLower)(wchar_t);
    bool (*isAlpha)(wchar_t);
    bool (*isAlnum)(wchar_t);
};

bool AsciiIsUpper(wchar_t c)
{
    return c >= L'A' && c <= L'Z';
}
bool AsciiIsLower(wchar_t c)
{
    return c >= L'a' && c <= L'z';
}
bool AsciiIsAlpha(wchar_t c)
{
    return AsciiIsUpper(c) || AsciiIsLower(c);
}
bool AsciiIsAlnum(wchar_t c)
{
    return AsciiIsAlpha(c) || (c >= L'0' && c <= L'9');
}
wchar_t AsciiToLower(wchar_t c)
{
    return AsciiIsUpper(c) ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
}
wchar_t AsciiToUpper(wchar_t c)
{
    return AsciiIsLower(c) ? static_cast<wchar_t>(c - (L'a' - L'A')) : c;
}
bool AsciiEqual(wchar_t a, wchar_t b)
{
    // A zero equals nothing, not even another zero, so a loop that runs while characters are equal
    // stops at a terminator. AsciiCompare, in contrast, gives 0 for two zeros.
    if (a == 0 || b == 0)
    {
        return false;
    }
    return a == b || (AsciiIsAlpha(a) && AsciiToLower(a) == AsciiToLower(b));
}
int AsciiCompare(wchar_t a, wchar_t b)
{
    if (a == b)
    {
        return 0;
    }
    if (AsciiIsAlpha(a) && AsciiIsAlpha(b))
    {
        // b takes the case of a before the subtraction: for 'a' and 'B' it becomes 'b', and the
        // result is 97 - 98 = -1.
        b = AsciiIsUpper(a) ? AsciiToUpper(b) : AsciiToLower(b);
    }
    return static_cast<int>(a) - static_cast<int>(b);
}

constexpr CharFunctions kAsciiFunctions{AsciiEqual,   AsciiCompare, AsciiIsUpper,
                                        AsciiIsLower, AsciiIsAlpha, AsciiIsAlnum};

// Written only by InitCaseTables and FreeCaseTables, which each engine calls
// at start-up and shut-down; counted, so the tables stay while any user is left.
std::atomic<CaseTables*> s_tables{nullptr};
std::mutex s_usersLock;
int s_users = 0;

bool TableEqual(wchar_t a, wchar_t b)
{
    if (a == 0 || b == 0)
    {
        return false;
    }
    const CaseTables* tables = s_tables.load(std::memory_order_acquire);
    // U+00C9 and U+00E9, the two cases of e with an acute accent, share the lower entry 00E9 and
    // match here, while the ASCII set keeps them apart.
    return a == b || tables->lower[a] == tables->lower[b];
}
int TableCompare(wchar_t a, wchar_t b)
{
    if (a == b)
    {
        return 0;
    }
    const CaseTables* tables = s_tables.load(std::memory_order_acquire);
    return static_cast<int>(tables->lower[a]) - static_cast<int>(tables->lower[b]);
}
bool TableIsUpper(wchar_t c)
{
    return s_tables.load(std::memory_order_acquire)->charClass[c] == kClassUpper;
}
bool TableIsLower(wchar_t c)
{
    return s_tables.load(std::memory_order_acquire)->charClass[c] == kClassLower;
}
bool TableIsAlpha(wchar_t c)
{
    return s_tables.load(std::memory_order_acquire)->charClass[c] != kClassOther;
}
bool TableIsAlnum(wchar_t c)
{
    return TableIsAlpha(c) || (c >= L'0' && c <= L'9');
}

constexpr CharFunctions kTableFunctions{TableEqual,   TableCompare, TableIsUpper,
                                        TableIsLower, TableIsAlpha, TableIsAlnum};

std::atomic<const CharFunctions*> s_active{&kAsciiFunctions};

const CharFunctions& Active()
{
    return *s_active.load(std::memory_order_acquire);
}

void FillTables(CaseTables& tables)
{
    tables.lower[0] = 0;
    tables.charClass[0] = kClassOther;
    // The counter is a size_t because a 16-bit wchar_t would wrap from 65535 to 0 and the loop
    // would never end.
    for (size_t code = 1; code < kCharCount; ++code)
    {
        const auto c = static_cast<wchar_t>(code);
        uint16_t lower = c;
        uint16_t charClass = kClassOther;
        if (IsCharAlphaW(c))
        {
            if (IsCharLowerW(c))
            {
                charClass = kClassLower;
            }
            else
            {
                // A letter that Windows does not report as lower case is classed as upper,
                // including one that has no case.
                charClass = kClassUpper;
                // CharLowerW converts a single character passed in the low word.
                lower = static_cast<uint16_t>(
                    reinterpret_cast<ULONG_PTR>(CharLowerW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(c)))));
            }
        }
        tables.lower[code] = lower;
        tables.charClass[code] = charClass;
    }
}
} // namespace

bool InitCaseTables()
{
    std::lock_guard<std::mutex> lock(s_usersLock);
    if (!s_tables.load(std::memory_order_acquire))
    {
        auto* tables = new (std::nothrow) CaseTables;
        if (!tables)
        {
            return false;
        }
        FillTables(*tables);
        s_tables.store(tables, std::memory_order_release);
    }
    // Counted only after success, so a caller that got false must not call FreeCaseTables: it
    // could use up another engine's count.
    ++s_users;
    // Switched only once the tables are published, because the table functions use s_tables
    // without a null check.
    s_active.store(&kTableFunctions, std::memory_order_release);
    return true;
}

void FreeCaseTables()
{
    std::lock_guard<std::mutex> lock(s_usersLock);
    // Another engine of the process may be scanning with them: the last user frees.
    if (s_users > 0 && --s_users > 0)
    {
        return;
    }
    // The switch back comes before the delete for the same reason. A call with no user counted
    // also gets here and deletes null, which does nothing.
    s_active.store(&kAsciiFunctions, std::memory_order_release);
    delete s_tables.exchange(nullptr, std::memory_order_acq_rel);
}

bool CharEqualNoCase(wchar_t a, wchar_t b)
{
    return Active().equal(a, b);
}
int CharCompareNoCase(wchar_t a, wchar_t b)
{
    return Active().compare(a, b);
}
bool CharIsUpper(wchar_t c)
{
    return Active().isUpper(c);
}
bool CharIsLower(wchar_t c)
{
    return Active().isLower(c);
}
bool CharIsAlpha(wchar_t c)
{
    return Active().isAlpha(c);
}
bool CharIsAlnum(wchar_t c)
{
    return Active().isAlnum(c);
}

} // namespace regtools
