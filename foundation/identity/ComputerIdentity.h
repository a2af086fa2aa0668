#pragma once
// The machine identifier and the per-product client identity.
//
//   GetComputerId()            32 lower-case hex digits, stable across reinstallations
//   GetClientIdent(L"")        MD5 of the identifier and the host program's product name
//   GetClientIdent(L"Product") the same for a named product
//
// The identifier is read from three places in turn (classes root, ComputerID.dat,
// current user); one found below the classes root is copied up to it. When no
// place has one, a new one is made from the network adapter's address, the
// processor signature and the time, and stored in the first place that takes it.
#include "platform/PlatformString.h"

#include <windows.h>

#include <vector>

// The three places of the identifier, in the order they are read.
struct ComputerIdPlaces
{
    HKEY classesRoot; // written in the 32-bit view
    CString classesKey;
    CString file; // INI file: section "ID", key "CID"
    HKEY userRoot;
    CString userKey;
};

// Which place gave the identifier.
enum class ComputerIdSource
{
    None,
    ClassesRoot,
    File,
    CurrentUser,
    New,
};

// HKCR\CLSID\{...}, <common application data>\corvanti\ComputerID.dat, HKCU\SOFTWARE\Classes\CLSID\{...}.
ComputerIdPlaces DefaultComputerIdPlaces();

// One network adapter as the identifier sees it.
struct AdapterCandidate
{
    UINT type = 0;   // MIB_IF_TYPE_ETHERNET (6) and so on
    CString gateway; // the gateway address text
    BYTE address[6] = {};
};

// "XX:XX:XX:XX:XX:XX" (upper case) of the first Ethernet adapter that has a
// gateway and whose address bytes add up to more than 32; "SOMEWHERE" when none.
CString SelectAdapterAddressText(const std::vector<AdapterCandidate>& adapters);
// The system's adapters.
std::vector<AdapterCandidate> ReadAdapterCandidates();
// Feature bits (EDX) and signature (EAX) of processor information 1 as "%08X%08X";
// "SOMEBODY" when empty.
CString GetProcessorSignatureText();
// MD5 of adapter + processor + time texts.
CString MakeComputerId(const CString& adapterText, const CString& processorText, const CString& timeText);

// Reads the places and stores as described above; the source says where the
// identifier came from. Never empty.
CString ResolveComputerId(const ComputerIdPlaces& places, ComputerIdSource* source = nullptr);

// ResolveComputerId of the default places, once per process.
CString GetComputerId();
// MD5 of GetComputerId and the product name (when empty: the host program's
// ProductName, else its file name); the result for the empty name is kept.
CString GetClientIdent(const CString& productName);
