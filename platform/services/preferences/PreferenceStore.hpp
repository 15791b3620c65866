#pragma once

#include "platform/foundation/Error.hpp"
#include "platform/foundation/Result.hpp"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::services {

// The app's preferences: text keys and JSON values, kept as one JSON object
// in one file, `<folder>/preferences.json` (the user's alone: the folder
// 0700, the file 0600). A change is checked against the bounds before it
// is made; encode() gives the file's text for the change, which
// writeFileDurably (DurableFile.hpp) puts in place whole, so a kill at any moment leaves the
// old file or the new one. A file that is not such an object is moved aside
// when the store loads (one line names where) and the store starts empty.
// Not thread-safe: its owner keeps it on one thread.
class PreferenceStore {
public:
    static constexpr std::size_t kMaxKeyBytes = 256;
    static constexpr std::size_t kMaxBytes = std::size_t{1} << 20;  // the whole file
    static constexpr std::size_t kMaxDepth = 64;                    // arrays and objects in a value
    static constexpr const char* kFileName = "preferences.json";

    explicit PreferenceStore(std::string folder, std::size_t maxBytes = kMaxBytes);

    // Reads the file (a missing one is an empty store). A damaged file is
    // moved aside to preferences.json.damaged-YYYY-MM-DD-HHMMSS, with one
    // line; when it cannot be moved, or the file cannot be read, the store
    // is empty and refuses changes (writable() false), so nothing overwrites
    // what may still be the user's.
    void load();
    bool writable() const { return !unavailable_; }
    // Why changes are refused, when they are.
    const std::optional<std::string>& unavailable() const { return unavailable_; }

    const boost::json::value* get(std::string_view key) const;
    // The keys, in the order they were first set.
    std::vector<std::string> keys() const;
    const boost::json::object& values() const { return values_; }

    // Each checks the change and makes it in memory, or makes none and says
    // why (a message for the page). The caller then writes encode().
    Result<void> set(std::string_view key, const boost::json::value& value);
    // True when the key was there.
    Result<bool> remove(std::string_view key);
    Result<void> clear();

    // The file's text for the store as it is.
    std::string encode() const;
    std::string path() const;
    const std::string& folder() const { return folder_; }

    // A key the page may use: text of 1 to kMaxKeyBytes bytes; the message
    // when it is not.
    static std::optional<std::string> checkKey(std::string_view key);

private:
    std::optional<std::string> checkSize(const boost::json::object& candidate) const;

    std::string folder_;
    std::size_t maxBytes_;
    boost::json::object values_;
    std::optional<std::string> unavailable_;
};

// How deeply `value` nests arrays and objects (a scalar is 0), counting no
// further than `limit` + 1.
std::size_t jsonDepth(const boost::json::value& value, std::size_t limit);

// Moves the file at `path` aside to `<path>.damaged-YYYY-MM-DD-HHMMSS` (a
// number added when that name is taken); the new path, or the error.
Result<std::string> moveAsideDamaged(const std::string& path);

} // namespace platform::services
