#pragma once
// The names of a shared log's place and roll-over lock, made first by another
// owner (an access list of its own, letting everyone in), whom the log's
// writers never trust: each then appends on its own. Held while the object lives.
#include "platform/Handles.h"

#include <string>

class ForeignLogNames
{
  public:
    explicit ForeignLogNames(const std::wstring& logPath);
    [[nodiscard]] bool Taken() const { return m_section && m_mutex; }

  private:
    UniqueHandle m_section;
    UniqueHandle m_mutex;
};
