#pragma once
// What the window layer throws when the system refuses a resource it cannot
// work without (a window class). Thrown only from the creating call, never
// through a window procedure: the system's dispatcher cannot unwind it.
#include <windows.h>

#include <stdexcept>
#include <string>

class CResourceException : public std::runtime_error
{
  public:
    CResourceException(const std::string& what, DWORD error) : std::runtime_error(what), m_error(error) {}
    // The system's error code of the refusal.
    [[nodiscard]] DWORD GetError() const { return m_error; }

  private:
    DWORD m_error;
};
