#pragma once
// Environment variables between a test and the programs and test copies it
// starts: a test sets one for as long as an object lives, a test copy reads it
// when asked. Header only, for test copies of module DLLs that link no test support.
//
//   const ScopedEnvironmentVariable answer(L"ALTIVO_X_RESTORE", L"0 42");   // the test
//   const std::wstring text = EnvironmentText(L"ALTIVO_X_RESTORE");         // the test copy
#include <windows.h>

#include <iterator>
#include <string>

// The variable's text; empty when it is not set or longer than 1023 characters.
inline std::wstring EnvironmentText(const wchar_t* name)
{
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
    return length > 0 && length < std::size(value) ? std::wstring(value, length) : std::wstring();
}

// Set for the object's life in this process and the programs it starts
// meanwhile; then the value it had before, or none, again.
class ScopedEnvironmentVariable
{
  public:
    ScopedEnvironmentVariable(const wchar_t* name, const std::wstring& value)
        : m_name(name), m_wasSet(GetEnvironmentVariableW(name, nullptr, 0) > 0), m_previous(EnvironmentText(name))
    {
        SetEnvironmentVariableW(m_name, value.c_str());
    }
    ~ScopedEnvironmentVariable() { SetEnvironmentVariableW(m_name, m_wasSet ? m_previous.c_str() : nullptr); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

  private:
    const wchar_t* m_name;
    bool m_wasSet;
    std::wstring m_previous;
};
