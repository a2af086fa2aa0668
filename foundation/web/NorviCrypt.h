#pragma once
// The cipher and hash service on CryptoAPI: AES-256-CBC with PKCS#5 padding
// under a 32-byte key, with Base64 as the text form of enciphered data; Base64
// on its own; SHA-256 of files as 64 lower-case hexadecimal digits.
//
// Every failure gives an empty (or false) result and one "CRYPT ERROR" trace
// line; nothing is thrown. One object serves one thread at a time; it acquires
// its provider context once and keeps it.
#include "foundation/xml/SimpleXMLCrypter.h"
#include "platform/Handles.h"

#include "platform/PlatformString.h"

#include <string>

// "CRYPT ERROR in <operation>: <message>" in the trace log, level 3.
void LogCryptMessage(const char* message, const char* operation);

class CNorviCrypt : public IZoSimpleXMLCrypter
{
  public:
    // Files already enciphered in the field were written with this vector, so
    // it cannot change; a vector that never varies is why the key must.
    static constexpr char kInitializationVector[] = "quartzlemonadeok";
    static constexpr size_t kKeyLength = 32;
    static constexpr size_t kBlockLength = 16;
    // 1000 less 1000 modulo the block length: whole blocks per piece.
    static constexpr size_t kPieceLength = 1000 - 1000 % kBlockLength;
    static constexpr size_t kHashReadLength = 16384;

    CNorviCrypt() = default;
    CNorviCrypt(const CNorviCrypt&) = delete;
    CNorviCrypt& operator=(const CNorviCrypt&) = delete;
    virtual ~CNorviCrypt() = default;

    // True when a provider context is held; acquired on the first call.
    [[nodiscard]] bool InitCSP();
    // The AES-256 key with CBC, the fixed vector and PKCS#5 set; none when the
    // key is not 32 bytes or the platform refuses it.
    [[nodiscard]] UniqueCryptKey BuildAESKey(const std::string& key);

    // Standard alphabet, "=" padding, no line breaks; empty on failure.
    std::string EncodeBASE64(const std::string& bytes);
    // Plain Base64, else Base64 between CRL header and trailer lines; empty on failure.
    std::string DecodeBASE64(const std::string& text);

    // Base64 of the enciphered data; empty for empty data or on failure.
    std::string EncryptAES(const std::string& data, const std::string& key) override;
    // The deciphered bytes of Base64 text; empty for empty text or on failure.
    std::string DecryptAES(const std::string& data, const std::string& key) override;

    // 64 lower-case hexadecimal digits; empty when the path is empty, nothing
    // exists there, or on failure.
    std::string GenerateFileHashSHA256(const CString& path);
    // The file's hash text equals the expected text exactly (case included).
    [[nodiscard]] bool CheckFileHashSHA256(const CString& path, const std::string& expected);

    // "CRYPT ERROR in <operation>: <symbolic name> (<code as signed decimal>)".
    static void ReportCryptError(DWORD code, const char* operation);

    // RSA with OAEP padding under keys given as text. The cipher text is the
    // Base64 of the blocks, each in big-endian byte order. Empty on failure
    // (and for empty input, without a trace line).
    // The public key: a DER SubjectPublicKeyInfo in any text form the platform
    // reads (Base64 with or without header lines, hexadecimal, raw).
    std::string EncryptRSA(const std::string& text, const std::string& publicKey);
    // The private key: a DER PKCS #1 RSA private key in plain Base64, no header lines.
    std::string DecryptRSA(const std::string& cipherText, const std::string& privateKey);
    [[nodiscard]] UniqueCryptKey BuildPublicRSAKey(const std::string& publicKey);
    [[nodiscard]] UniqueCryptKey BuildPrivateRSAKey(const std::string& privateKey);

    // length (32 for 0) characters between code 32 and 125 from the platform's
    // random source; empty when it fails.
    std::string GenerateRandomKeyText(size_t length = 0);
    // The same text, each byte widened.
    CString GenerateRandomKeyTextW(size_t length = 0);

  private:
    // BuildAESKey, naming the operation in the trace line when it fails.
    [[nodiscard]] UniqueCryptKey KeyFor(const std::string& key, const char* operation);
    [[nodiscard]] std::string TransformInPieces(HCRYPTKEY key, const std::string& input, bool encrypt,
                                                const char* operation);

    UniqueCryptProvider m_provider;
};
