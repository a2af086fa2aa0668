/*
 * Hands the work to WinINet, KvURL and the text encoders and keeps no state of its own.
 */
#include "foundation/net/Internet.h"

#include "foundation/net/Base64Variant.h"
#include "foundation/net/KvURL.h"
#include "foundation/net/UrlEncode.h"
#include "foundation/text/TextConversion.h"

#include <windows.h>

#include <wininet.h>

bool Internet::CheckConnection(const KvString& url) const
{
    if (url.IsEmpty())
        return false;
    return InternetCheckConnectionW(url.GetString(), FLAG_ICC_FORCE_CONNECTION, 0) == TRUE;
}

KvString Internet::EscapeUrlQuery(const KvString& url) const
{
    KvURL parsed(url);
    // Converts the split parameters and composes the URL text again, which GetUrl then returns.
    parsed.ConvertParts(KvUrlPart::QueryParams, true);
    return parsed.GetUrl();
}

KvString Internet::EncodeText(const KvString& text) const
{
    const std::string narrow = TextToAnsi(CString(text.GetString(), text.GetLength()));
    std::string encoded;
    // The Base64 text is plain ASCII without a null character, so c_str() below passes it on
    // whole.
    Base64VariantEncode(narrow.data(), narrow.size(), encoded);
    return UrlEncode(KvString(encoded.c_str()));
}
