#pragma once
// The base of every object handed to a worker thread. A thread procedure gets
// it back as a ThreadParam* and converts it with dynamic_cast, returning 0 at
// once when the object is not of its class.
#include <windows.h>

class ThreadParam
{
  public:
    virtual ~ThreadParam() = default;
};

// A worker's body: returns the thread's exit code.
using ThreadProcedure = DWORD(__cdecl*)(ThreadParam* parameter);
