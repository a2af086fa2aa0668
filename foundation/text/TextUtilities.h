#pragma once
// Small readings of texts: the part between two markers, and the higher of
// two dotted version texts.
#include "platform/PlatformString.h"

// Both markers are searched from the start of the text; empty when either is
// missing or the end marker comes first, otherwise what lies between them.
CString TextBetween(const CString& text, const CString& startMarker, const CString& endMarker);

// Each text split at "." into whole numbers (a part that is no number is 0).
// The first part that differs decides; when the shorter list of parts is
// equal, the text with more parts wins, and a on equal counts.
CString GetHigherVersion(const CString& a, const CString& b);
