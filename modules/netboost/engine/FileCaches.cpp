/*
 * Keeps the text and JSON setting files in two process-wide maps, each keyed by path and guarded
 * by its own recursive mutex. Lookup serves from the map and calls Refill when there is no entry;
 * Refill always reads the file and replaces or removes the entry. Failures are not remembered, so
 * the next Lookup tries the file again. Lookup hands out copies, so a caller's edits reach the
 * cache only through the file and another Refill.
 */
#include "modules/netboost/engine/FileCaches.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <memory>

namespace netboost
{
namespace
{
// Returns the bare map; callers must hold TextFileCache::Lock while they use it or an iterator
// into it.
std::map<std::wstring, SettingFileText>& Texts()
{
    static std::map<std::wstring, SettingFileText> texts;
    return texts;
}

struct CachedDocument
{
    // The mark is kept beside the document because the parsed value does not show whether the file
    // had one.
    Json::Value document;
    bool utf8Mark = false;
};

std::map<std::wstring, CachedDocument>& Documents()
{
    static std::map<std::wstring, CachedDocument> documents;
    return documents;
}

bool ParseJson(const std::string& bytes, Json::Value& document)
{
    Json::CharReaderBuilder builder;
    // Comments in the file do not reach the parsed document.
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(bytes.data(), bytes.data() + bytes.size(), &document, &errors);
}
} // namespace

std::recursive_mutex& TextFileCache::Lock()
{
    // Recursive because Lookup calls Refill with the lock held, and an editor may hold it around
    // both.
    static std::recursive_mutex lock;
    return lock;
}

void TextFileCache::Refill(const KvString& base, const KvString& path)
{
    const std::lock_guard<std::recursive_mutex> guard(Lock());
    SettingFileText text;
    // A failed read also drops the older entry, so no outdated text is served for a file that can
    // no longer be read.
    if (ReadSettingFile(base, path, text))
        Texts()[path.GetString()] = std::move(text);
    else
        Texts().erase(path.GetString());
}

bool TextFileCache::Lookup(const KvString& base, const KvString& path, SettingFileText& text)
{
    const std::lock_guard<std::recursive_mutex> guard(Lock());
    auto found = Texts().find(path.GetString());
    if (found == Texts().end())
    {
        Refill(base, path);
        found = Texts().find(path.GetString());
    }
    if (found == Texts().end())
        return false;
    text = found->second;
    return true;
}

std::recursive_mutex& JsonFileCache::Lock()
{
    static std::recursive_mutex lock;
    return lock;
}

void JsonFileCache::Refill(const KvString& base, const KvString& path)
{
    const std::lock_guard<std::recursive_mutex> guard(Lock());
    std::string bytes;
    Json::Value document;
    // A file shorter than the mark simply compares unequal.
    if (ReadSettingFileBytes(base, path, bytes) && ParseJson(bytes, document))
        Documents()[path.GetString()] = {std::move(document), bytes.compare(0, kUtf8Mark.size(), kUtf8Mark) == 0};
    else
    {
        // Bytes without a document mean the parse failed; when no bytes arrived, nothing is
        // traced.
        if (!bytes.empty())
            CrashHandlerTraceW(TraceLevel::kWarning, L"InternetTuning # JSON file %ls does not parse, left alone",
                               path.GetString());
        Documents().erase(path.GetString());
    }
}

Json::Value JsonFileCache::Lookup(const KvString& base, const KvString& path)
{
    const std::lock_guard<std::recursive_mutex> guard(Lock());
    auto found = Documents().find(path.GetString());
    if (found == Documents().end())
    {
        Refill(base, path);
        found = Documents().find(path.GetString());
    }
    return found == Documents().end() ? Json::Value() : found->second.document;
}

bool JsonFileCache::HasUtf8Mark(const KvString& path)
{
    // Does not read the file: without an entry the answer is false, so Lookup or Refill has to
    // come first.
    const std::lock_guard<std::recursive_mutex> guard(Lock());
    const auto found = Documents().find(path.GetString());
    return found != Documents().end() && found->second.utf8Mark;
}
} // namespace netboost
