#pragma once
// Escaping of XML text as the element tree writes and reads it.
#include "platform/PlatformString.h"

#include <string>
#include <string_view>

// "&", double quote, "<", ">" and "'" become entities, a tab becomes "&#9;"
// (so it survives the reader, which drops raw tabs); a vertical tab becomes a
// blank. Nothing else changes.
CString XmlEscape(const CString& text);
std::string XmlEscapeBytes(const std::string& bytes);
// The same appended to out: writers of large documents build no text per value.
void AppendXmlEscaped(std::wstring& out, std::wstring_view text);

// The inverse, in one left-to-right pass: the five entities and numeric
// references ("&#65;", "&#x41;") become their characters; text produced by a
// replacement is never read again, so a saved "&#65;" comes back unchanged.
// A reference that gives no positive code is left as it is.
CString XmlUnescape(const CString& text);
