/*
 * Turns the raw command line into the run to carry out and the values a normal start needs.
 * CommandLineArguments cuts off the program's name first, and the other functions work on what is
 * left. Registration switches are split into words and compared whole, ignoring case, while the
 * remaining words are found by a plain text search. Nothing is kept between calls, and a null text
 * gives the empty, zero or "none" answer.
 */
#include "main/app/CommandLine.h"

#include <windows.h>

#include <shellapi.h>

#include <climits>
#include <cwchar>
#include <cwctype>
#include <string>

namespace
{
constexpr wchar_t kUninstall[] = L"uninstall";
constexpr wchar_t kDelay[] = L"delay:";
constexpr wchar_t kScan[] = L"scan:";
constexpr wchar_t kScanAll[] = L"scanall";
constexpr wchar_t kTask[] = L"-task";

// Anything between a switch and its next blank (or the end).
// The part of the command line behind the program's name.
std::wstring WordAfter(const std::wstring& text, size_t start)
{
    // Only a space ends the word, not a tab. In "scan:abc -task" a start of 5 gives "abc"; a start
    // at the very end gives an empty text. A start beyond the end would make substr throw, so
    // callers pass the position right behind a word they found.
    const size_t blank = text.find(L' ', start);
    return text.substr(start, blank == std::wstring::npos ? std::wstring::npos : blank - start);
}

bool Contains(const wchar_t* commandLine, const wchar_t* word)
{
    return commandLine && wcsstr(commandLine, word) != nullptr;
}
} // namespace

RegistrationCommand ParseRegistrationCommand(const wchar_t* commandLine)
{
    if (!commandLine || !*commandLine)
        return RegistrationCommand::None;
    // The splitter takes its first word as the program's name.
    const std::wstring line = std::wstring(L"Altivo.exe ") + commandLine;
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(line.c_str(), &count);
    if (!arguments)
        return RegistrationCommand::None;
    RegistrationCommand command = RegistrationCommand::None;
    // Index 0 is the name put in front above. The last matching switch wins: "/register
    // /unregister" gives Unregister.
    for (int i = 1; i < count; ++i)
    {
        const wchar_t* argument = arguments[i];
        if (argument[0] != L'/' && argument[0] != L'-')
            continue;
        const wchar_t* flag = argument + 1;
        if (_wcsicmp(flag, L"register") == 0 || _wcsicmp(flag, L"regserver") == 0)
            command = RegistrationCommand::Register;
        else if (_wcsicmp(flag, L"unregister") == 0 || _wcsicmp(flag, L"unregserver") == 0)
            command = RegistrationCommand::Unregister;
    }
    // The array and its strings are one block, so it is freed only after the last comparison.
    LocalFree(arguments);
    return command;
}

AltivoRun ChooseRun(const wchar_t* commandLine, bool delayedRegister)
{
    const RegistrationCommand command = ParseRegistrationCommand(commandLine);
    // A pending registration takes over every start except an explicit unregistration: with
    // delayedRegister set, "scan:abc" gives Register but "/unregister" gives Unregister.
    if (command == RegistrationCommand::Register || (delayedRegister && command != RegistrationCommand::Unregister))
        return AltivoRun::Register;
    if (command == RegistrationCommand::Unregister)
        return AltivoRun::Unregister;
    return Contains(commandLine, kUninstall) ? AltivoRun::UninstallConfirmation : AltivoRun::Normal;
}

int ParseDelayMilliseconds(const wchar_t* commandLine)
{
    if (!commandLine)
        return 0;
    const std::wstring text = commandLine;
    const size_t at = text.find(kDelay);
    if (at == std::wstring::npos)
        return 0;
    const size_t start = at + wcslen(kDelay);
    // A blank right behind "delay:" lets the number follow it.
    const std::wstring number =
        (start < text.size() && text[start] == L' ') ? text.substr(start) : WordAfter(text, start);
    // The conversion skips leading blanks and stops at the first character that is no digit:
    // "delay: 5000 scan:abc" and "delay:5000ms" both give 5000, "delay:abc" gives 0. A number too
    // large for long long comes back as its maximum and is then cut to INT_MAX.
    const long long value = wcstoll(number.c_str(), nullptr, 10);
    if (value <= 0)
        return 0;
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

KvString ParseScanModule(const wchar_t* commandLine)
{
    if (!commandLine)
        return KvString();
    const std::wstring text = commandLine;
    // The colon is part of the search word, so "scanall" is not taken for a module.
    const size_t at = text.find(kScan);
    if (at == std::wstring::npos)
        return KvString();
    KvString module(WordAfter(text, at + wcslen(kScan)).c_str());
    module.TrimChars(L" \t\r\n");
    module.TrimChars(L"\"");
    return module;
}

bool HasScanAll(const wchar_t* commandLine)
{
    return Contains(commandLine, kScanAll);
}

KvString RecognisedSwitchNames(const wchar_t* commandLine)
{
    KvString names;
    // The names come out in this fixed order, not in that of the command line: "scanall delay:5"
    // gives "delay: scanall".
    for (const wchar_t* word : {kDelay, kScan, kScanAll, kTask})
    {
        if (!Contains(commandLine, word))
            continue;
        if (!names.IsEmpty())
            names += L' ';
        names += word;
    }
    return names;
}

KvString CommandLineArguments(const wchar_t* fullCommandLine)
{
    if (!fullCommandLine)
        return KvString();
    const wchar_t* rest = fullCommandLine;
    // The program's name ends at its closing quote or at the first blank.
    if (*rest == L'"')
    {
        // Blanks inside the quotes belong to the name. Without a closing quote the name reaches to
        // the end and no arguments are left.
        ++rest;
        while (*rest && *rest != L'"')
            ++rest;
        if (*rest)
            ++rest;
    }
    else
    {
        while (*rest && *rest != L' ' && *rest != L'\t')
            ++rest;
    }
    while (*rest == L' ' || *rest == L'\t')
        ++rest;
    return KvString(rest);
}
