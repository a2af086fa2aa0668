#pragma once
// Quoting of the JSON writer (JsonValue::Write), also for callers that build
// JSON text around values of their own.
#include "foundation/json/JsonValue.h"

#include <string>
#include <string_view>

// Replaces output with text quoted and escaped as the writer puts out a string
// (isName false) or a member name (isName true) under the JsonFlags bits.
void JsonQuoteText(KvString& output, const KvString& text, unsigned flags, bool isName);

// The same, appended to a text being built.
void AppendJsonQuotedText(std::wstring& out, std::wstring_view text, unsigned flags, bool isName);
