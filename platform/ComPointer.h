#pragma once
// Owns one reference to a COM interface, so no early return leaks it.
//
//   ComPointer<ITaskScheduler> scheduler;
//   CoCreateInstance(..., scheduler.Receive());  // any old reference is released first
//   scheduler->Delete(name);
#include <unknwn.h>

template <typename T> class ComPointer
{
  public:
    ComPointer() = default;
    ~ComPointer() { Reset(); }
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;

    T* Get() const { return m_pointer; }
    T* operator->() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

    // The address for a call that hands out a new reference.
    T** Receive()
    {
        Reset();
        return &m_pointer;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

    void Reset()
    {
        if (m_pointer)
            m_pointer->Release();
        m_pointer = nullptr;
    }

  private:
    T* m_pointer = nullptr;
};

// CoInitializeEx for one scope; uninitialised again only when it succeeded.
class ComApartment
{
  public:
    explicit ComApartment(DWORD model) : m_result(CoInitializeEx(nullptr, model)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool Succeeded() const { return SUCCEEDED(m_result); }

  private:
    HRESULT m_result;
};
