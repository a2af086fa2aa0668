#pragma once
// Text as bytes: UTF-8 as golden files, logs and probe answers hold it, and
// whole files read or written without any conversion.
#include <map>
#include <string>

// UTF-8 bytes of a wide text, and back.
std::string Utf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& bytes);
// ASCII text with '?' for every other character: what helper programs print
// where the bytes must not depend on any code page.
std::string Ascii(const std::wstring& text);

namespace TestSupport
{
// The file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::wstring& path);
// The bytes of a log its program opens alone for each line: a read refused while a line goes in
// waits for the moment the file is free again (within the hang guard), so it never passes for an
// empty log. Empty when the file is not there.
std::string ReadLogWhenFree(const std::wstring& path);
// Replaces the file with the bytes; its folder must exist.
void WriteWholeFile(const std::wstring& path, const std::string& bytes);
// Puts a file holding the bytes in the path's place in one rename, so a program that reads it at
// any moment (a stand-in rereading its description) sees the old bytes or the new, never half a
// file, and the write is not refused while it reads; false when it could not.
bool ReplaceWholeFile(const std::wstring& path, const std::string& bytes);
// Every file below the folder (with its backslash) with its bytes, and every
// folder with its backslash and no bytes: a tree that must stay as it was.
std::map<std::wstring, std::string> TreeBytes(const std::wstring& folder);
} // namespace TestSupport
