#pragma once
// What the cockpit's own buttons may act on: link texts that carry UTF-8 in a
// wide string, and the addresses that may be rendered inside.
#include <string>

namespace cockpit
{
// A text whose characters, narrowed to the thread's ANSI code page, are valid
// UTF-8 with at least one multi-byte sequence is that UTF-8 decoded; any other
// text stays as it is, so correct non-ASCII text is never spoilt.
[[nodiscard]] std::wstring RedecodeLinkText(const std::wstring& text);

// The host of an https address, lower case: the text after "https://" up to
// the first "/", "?", "#" or "\", without a port. Empty when the address is not
// https, names a user ("user@host"), has a port that is not a number, or holds
// a blank, a control character or anything a host name cannot hold.
[[nodiscard]] std::wstring HttpsHostOf(const std::wstring& address);

// Whether an address may be rendered inside the cockpit (the tray runs
// elevated): https, on the news service's own host, and no longer than the
// shell and a browser take (foundation/net/AddressLength.h). The same rule
// decides which addresses the cockpit hands to the browser.
[[nodiscard]] bool IsEmbeddablePage(const std::wstring& address, const std::wstring& newsServiceUrl);

// The address with every blank, control character and double quote
// percent-encoded: the shell puts an address into its browser's command line,
// where any of them could end the argument and start another.
[[nodiscard]] std::wstring OneArgumentAddress(const std::wstring& address);
} // namespace cockpit
