#pragma once
// Small internet functions of the tray's shared code: a connection check, the
// escaping of a URL's query and a URL-safe encoding of a text.
#include "foundation/text/KvString.h"

class Internet
{
  public:
    virtual ~Internet() = default;

    // The system's forced connection check; false for an empty URL without asking it.
    [[nodiscard]] bool CheckConnection(const KvString& url) const;
    // The URL with every query parameter escaped by the system's URL escaping.
    KvString EscapeUrlQuery(const KvString& url) const;
    // The text in the ANSI code page, Base64 with "*" and "-", then form-encoded
    // (so each "=" fill character arrives as "%3D").
    KvString EncodeText(const KvString& text) const;
};
