#pragma once
// The machine identifier: 32 characters kept in the registry value "ID" of a
// CLSID-named key, made once from the tick count, the time and the computer
// name, and returned unchanged by every later call of any program that
// carries it. It is not the computer id of ComputerIdentity.h: the two are
// made, stored and used apart.
//
// The key is read from the classes root, else from the current user, in the
// 32-bit view; a value of exactly 64 bytes is the identifier, whatever its
// type. Nothing is cached: each call reads the registry. The identifier
// names the machine and is never written to the trace log.
#include "platform/PlatformString.h"

#include <windows.h>

#include <string>

struct MachineIdPlace
{
    HKEY root;
    CString key;
};

// The two places in the order they are tried.
struct MachineIdPlaces
{
    MachineIdPlace first;
    MachineIdPlace second;
};

// What a new identifier is made of; the defaults read the system.
struct MachineIdSources
{
    DWORD (*tickCount)() = nullptr;
    LONGLONG (*unixSeconds)() = nullptr;
    // False when the computer name cannot be read.
    bool (*computerName)(std::wstring& name) = nullptr;
};

constexpr int kMachineIdChars = 32;

// HKCR\CLSID\{9AA4E164-...} and the same path below HKCU.
MachineIdPlaces DefaultMachineIdPlaces();
MachineIdSources SystemMachineIdSources();

// "%d" of the tick, the seconds, then the codes of the name's characters in
// turn until 32 characters are full, the last one cut. An empty name stands
// for an unreadable one and is replaced by a fixed text.
CString MakeMachineId(DWORD tickCount, LONGLONG unixSeconds, const std::wstring& computerName);

// The stored identifier, or a new one stored in the first place that takes
// it (returned all the same when none does).
CString ResolveMachineId(const MachineIdPlaces& places, const MachineIdSources& sources);

// ResolveMachineId of the default places and the system's sources.
CString GetMachineId();
