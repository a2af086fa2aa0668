#pragma once
// The process-wide contents of the files the file settings edit, one cache per
// kind (texts for the text settings, parsed documents for the JSON settings),
// keyed by path. Checks read the cache; an edit holds the cache's lock from
// its refill to its write and the refill after it, so two settings editing
// one file from two threads never write over each other's change.
#include "modules/netboost/engine/SettingFiles.h"

#include <json/json.h>

#include <map>
#include <mutex>
#include <string>

namespace netboost
{
class TextFileCache
{
  public:
    static std::recursive_mutex& Lock();
    // The cached content (read when missing); false when the file cannot be read.
    [[nodiscard]] static bool Lookup(const KvString& base, const KvString& path, SettingFileText& text);
    // Reads the file afresh (a file that cannot be read leaves no entry).
    static void Refill(const KvString& base, const KvString& path);
};

class JsonFileCache
{
  public:
    static std::recursive_mutex& Lock();
    // The cached document (read when missing); null for a file that cannot be read or parsed.
    static Json::Value Lookup(const KvString& base, const KvString& path);
    static void Refill(const KvString& base, const KvString& path);
    // Whether the cached file began with the UTF-8 mark, which the parser skips
    // and a write must give back.
    [[nodiscard]] static bool HasUtf8Mark(const KvString& path);
};
} // namespace netboost
