#pragma once
// What the XML element tree needs of a cipher to read and write enciphered
// files. Data and keys are byte strings; EncryptAES gives Base64 text.
#include <string>

class IZoSimpleXMLCrypter
{
  public:
    virtual std::string EncryptAES(const std::string& data, const std::string& key) = 0;
    virtual std::string DecryptAES(const std::string& data, const std::string& key) = 0;

  protected:
    ~IZoSimpleXMLCrypter() = default;
};
