// A library with half of every table the loaders bind: each kind's maker is
// here, its ender is not. A loader that takes it must name what is missing and
// free it again. Nothing here is ever meant to be called.
#include <windows.h>

extern "C" void* __stdcall CreateInstanceOfModule()
{
    return nullptr;
}

extern "C" void* __stdcall CreateClientInstance()
{
    return nullptr;
}

extern "C" void* __stdcall CreateServerInstance()
{
    return nullptr;
}

extern "C" void __stdcall DestroyClientInstance(void*) {}

extern "C" void* __stdcall GetTrackerInstance()
{
    return nullptr;
}

extern "C" void __stdcall DestroyTrackerInstance() {}

extern "C" void* __stdcall GetKPITrackerInstance()
{
    return nullptr;
}

extern "C" void* __stdcall GetLoggerInstance()
{
    return nullptr;
}
