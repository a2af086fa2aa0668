#pragma once
// Base64 whose last two alphabet characters are "*" and "-" instead of "+"
// and "/", so the text can stand in file names, URLs and XML values unescaped.
// Grouping and "=" padding are standard.
//
// Decoding is lenient in the older generation's way: a character outside the
// alphabet counts as the value 0 (it shifts the rest, it is not skipped), and
// the first "=" ends the text.
#include <cstddef>
#include <string>

// 4 characters for every 3 bytes begun.
size_t Base64VariantEncodedLength(size_t byteCount);
// An upper bound of the bytes that characterCount characters decode to.
size_t Base64VariantDecodedLength(size_t characterCount);

// out is replaced by the text; answers its length.
size_t Base64VariantEncode(const void* bytes, size_t count, std::string& out);
size_t Base64VariantEncode(const void* bytes, size_t count, std::wstring& out);

// target must hold Base64VariantDecodedLength(length) bytes; answers the bytes written.
size_t Base64VariantDecode(const char* text, size_t length, unsigned char* target);
size_t Base64VariantDecode(const wchar_t* text, size_t length, unsigned char* target);
