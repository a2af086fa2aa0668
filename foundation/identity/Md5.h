#pragma once
// MD5 (RFC 1321) names machines, clients and cached answers. Every digest
// leaves this file in one form: 32 lower-case hexadecimal digits.
//
//   GetTextMD5(L"abc")        "900150983cd24fb0d6963f7d28e17f72" (of the UTF-8 bytes)
//   GetBufferMD5("abc")       the same, of the bytes up to the first zero byte
#include "platform/PlatformString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t kMd5DigestBytes = 16;
constexpr size_t kMd5BlockBytes = 64;

class Md5Context
{
  public:
    Md5Context();
    void Update(const void* data, size_t length);
    // Pads, finishes and writes the digest; the context is then spent.
    void Finish(unsigned char (&digest)[kMd5DigestBytes]);

  private:
    void Transform(const unsigned char* block);

    uint32_t m_state[4];
    uint64_t m_bitCount = 0;
    unsigned char m_buffer[kMd5BlockBytes] = {};
};

// MD5 of the text's UTF-8 form, up to its first zero character.
CString GetTextMD5(const CString& text);
// The same for a standard text, made without interim copies of it: for callers
// that name thousands of things by their digest.
std::wstring TextMD5(std::wstring_view text);
// MD5 of the bytes up to the first zero byte; a null pointer counts as empty.
CString GetBufferMD5(const char* bytes);
// MD5 of a file's bytes (path in the ANSI code page); empty when it cannot be
// opened or read to its end.
CString GetFileMD5(const char* path);
// Each byte in order as "%02x".
CString FormatDigestHex(const unsigned char (&digest)[kMd5DigestBytes]);
