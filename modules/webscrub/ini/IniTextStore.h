#pragma once
// The process-wide store of decoded INI texts, keyed by path without regard
// to letter case: a file is read and decoded once, and read again only when
// its size or write time changed since its text was kept.
//
//   CIniTextStore& store = CIniTextStore::Instance();
//   store.Enter();                           // one user more while parsing
//   store.Get(path, text, encoding, fresh);  // kept text or read from the disk
//   store.Leave();
#include "modules/webscrub/ini/KvStringList.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>

namespace webscrub
{
namespace IniEncoding
{
constexpr int kNone = 0;
constexpr int kAnsi = 1;    // the system code page
constexpr int kUtf16Le = 2; // written with FF FE first
constexpr int kUtf16Be = 3; // written with FE FF first
} // namespace IniEncoding

// Larger files are refused: no INI file of a browser comes near it, and it
// bounds what a hostile file can make the parser hold.
constexpr LONGLONG kMaxIniFileBytes = 32LL * 1024 * 1024;
// How long a file held open without read sharing is waited for.
constexpr DWORD kSharingRetryMilliseconds = 5000;

// Decodes a file's bytes: FF FE little-endian, FE FF big-endian (both without
// their mark), anything else through the system code page. False for an odd
// UTF-16 byte count's last byte only in the sense that it is dropped with a log line.
void DecodeIniBytes(const std::string& bytes, std::wstring& text, int& encoding);

class CIniTextStore
{
  public:
    struct Kept
    {
        std::wstring text;
        int encoding = IniEncoding::kNone;
        LONGLONG size = -1;
        FILETIME written{};
    };

    static CIniTextStore& Instance();

    void Enter();
    void Leave();
    // The file's decoded text; the encoding it was read in (also for a kept
    // text, so a file saved again keeps its encoding). False when the file
    // cannot be opened or read, or is too large.
    [[nodiscard]] bool Get(const std::wstring& path, std::wstring& text, int& encoding, bool& newlyRead);
    // Keeps a text just written to path.
    void Put(const std::wstring& path, const std::wstring& text, int encoding);
    void Forget(const std::wstring& path);

  private:
    CIniTextStore();
    std::mutex m_lock;
    CKvStringObjMap<Kept> m_texts;
    int m_users = 0;
};
} // namespace webscrub
