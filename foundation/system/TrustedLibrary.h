#pragma once
// The makers' own libraries are loaded only when they carry a valid Authenticode
// signature whose signer is the maker or one of its partners.
//
//   SetSafeDllSearchPath()               once, first thing at process start
//   LoadTrustedProgramLibrary(relative)  a library below the program folder
//   LoadTrustedLibrary(full path)        any library by its path
//   FreeLibrary(module)                  by the caller, when done
//
// A refused file is never loaded; the refusal is in the trace log as
// "ERROR: FATAL - Not trusted <path>" or, for a missing file, "ERROR: Not found <path>".
#include "foundation/paths/KvPath.h"
#include "foundation/text/KvString.h"

#include <windows.h>

// Null when the file is missing, unsigned, tampered with or signed by anyone
// not on the trusted list (or when LoadLibraryW itself fails). A relative path
// is made absolute first, so the file that was checked is the file that loads.
[[nodiscard]] HMODULE LoadTrustedLibrary(const KvOSAL::KvPath& path);

// LoadTrustedLibrary of a library the installation may lack by design (an outside
// vendor's library that is not shipped everywhere): a missing file is noted once
// per path at information level, "LOAD DLL: optional library <path> not installed";
// a file that is there is checked and refused exactly as LoadTrustedLibrary does.
[[nodiscard]] HMODULE LoadOptionalTrustedLibrary(const KvOSAL::KvPath& path);

// LoadTrustedLibrary of the program folder joined with a relative path such as
// "modules\Name\Name.dll". Absolute paths and ".." steps are refused.
[[nodiscard]] HMODULE LoadTrustedProgramLibrary(const KvString& relativePath);

// The loader's rule for any file the program trusts: a valid signature whose
// signer passes IsTrustedSignerName. openFile, when given, is a handle the
// caller holds on the same file, so the bytes verified are the ones it uses.
[[nodiscard]] bool HasTrustedSignature(const wchar_t* fullPath, HANDLE openFile);

// True when the platform's trust verification accepts the file's signature.
[[nodiscard]] bool VerifyFileSignature(const KvOSAL::KvPath& path);

// Simple display name of the signer's certificate; empty when the file is
// unsigned or any step fails.
KvString GetFileSignerName(const KvOSAL::KvPath& path);

// True when one word of the signer's name (case-insensitive, words split at
// anything but letters and digits) is one of the maker's or its partners' names.
[[nodiscard]] bool IsTrustedSignerName(const wchar_t* signerName);

// Limits the library search of this process to the application folder and
// System32, so that no library is picked up from the current folder or PATH.
// Call it first thing in every program, before any library is loaded by name.
[[nodiscard]] bool SetSafeDllSearchPath();
