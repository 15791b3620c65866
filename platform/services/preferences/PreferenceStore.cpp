/*
 * Keeps the preferences in memory as one JSON object, filled from the file by load and turned back
 * into text by encode; nothing here writes that text to disk. A load ends with the file's values,
 * with an empty store that accepts changes, or with an empty store that refuses them because
 * unavailable_ is set. set, remove and clear look at unavailable_ first, so a file that could not
 * be read or moved is not replaced by an empty one. Call load before the first change, or the text
 * encoded later lacks what the file held.
 */
#include "platform/services/preferences/PreferenceStore.hpp"

#include "platform/foundation/DurableFile.hpp"
#include "platform/foundation/Json.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace platform::services {
namespace {

constexpr const char* kDomain = "Preferences";

// Shortens exact multiples alone, so the number stays true: 1048576 gives "1 MiB", 2048 gives "2
// KiB" and 1500 gives "1500 bytes".
std::string sizeText(std::size_t bytes) {
    if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

Error fileError(int error, const std::string& path) {
    return Error(kDomain, error, path + ": " + std::strerror(error));
}

} // namespace

// Each level passes on a limit one smaller, and at 0 a container counts as 1 without being
// entered, which bounds the recursion. With limit 1, [[[1]]] gives 2, enough to show it is too
// deep; with limit 64, {"a":[1]} gives 2 and [] gives 1.
std::size_t jsonDepth(const boost::json::value& value, std::size_t limit) {
    if (limit == 0) return value.is_array() || value.is_object() ? 1 : 0;
    std::size_t deepest = 0;
    if (const auto* array = value.if_array()) {
        for (const auto& item : *array) deepest = std::max(deepest, jsonDepth(item, limit - 1));
        return deepest + 1;
    }
    if (const auto* object = value.if_object()) {
        for (const auto& member : *object) deepest = std::max(deepest, jsonDepth(member.value(), limit - 1));
        return deepest + 1;
    }
    return 0;
}

// Adds a second name with link and then takes the first away, because a plain rename would
// silently replace a file already bearing the new name.
Result<std::string> moveAsideDamaged(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    const std::string base = path + ".damaged-" + stamp;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The first try has no number, the second ends in "-2" and the hundredth in "-100".
        const std::string aside = attempt == 0 ? base : base + "-" + std::to_string(attempt + 1);
        // A name taken by an earlier damaged file is not replaced.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            // If the old name will not go, the new one is taken back, so the file is not left
            // under two names. errno is copied first, as the second unlink may change it.
            if (::unlink(path.c_str()) != 0) {
                const int error = errno;
                ::unlink(aside.c_str());
                return fileError(error, path);
            }
            return aside;
        }
        if (errno != EEXIST) return fileError(errno, aside);
    }
    return fileError(EEXIST, base);
}

PreferenceStore::PreferenceStore(std::string folder, std::size_t maxBytes)
    : folder_(std::move(folder)), maxBytes_(maxBytes) {}

std::string PreferenceStore::path() const { return appendingPathComponent(folder_, kFileName); }

// Clears both results first, so a repeated load reflects the file alone and can make a refusing
// store writable again.
void PreferenceStore::load() {
    values_.clear();
    unavailable_.reset();
    const std::string file = path();
    auto text = readSmallFile(file, maxBytes_);
    std::optional<std::string> damage;
    if (!text) {
        // Copied at once, since building the messages below may change errno.
        const int error = errno;
        // No file yet is the normal first run: empty, and open to changes.
        if (error == ENOENT) return;
        // These two errors mean the content can never be used, so they count as damage. Others,
        // such as a denied permission, may pass while the file is good, so it stays where it is.
        if (error == EFBIG) damage = "larger than the " + sizeText(maxBytes_) + " the preferences may take";
        else if (error == EINVAL) damage = "not a regular file";
        else {
            unavailable_ = "The preferences cannot be read (" + file + ": " + std::strerror(error) +
                           "); nothing is changed until they can.";
            log::system(log::format("Cannot read the preferences %@: %@; they are empty and kept as they are for this run.",
                                    {file, std::strerror(error)}));
            return;
        }
    } else {
        auto parsed = parseJson(*text);
        if (!parsed) damage = parsed.error().localizedDescription();
        else if (!parsed->is_object()) damage = "not a JSON object";
        else values_ = std::move(parsed->as_object());
    }
    if (!damage) return;
    auto aside = moveAsideDamaged(file);
    if (!aside) {
        unavailable_ = "The preferences file " + file + " is damaged and cannot be moved aside; nothing is changed.";
        log::system(log::format("The preferences %@ are damaged (%@) and cannot be moved aside: %@; they are empty and "
                                "kept as they are for this run.",
                                {file, *damage, aside.error().localizedDescription()}));
        return;
    }
    log::system(log::format("The preferences %@ were damaged (%@): moved them aside to %@; preferences start afresh.",
                            {file, *damage, *aside}));
}

// Null when the key is absent, but not when its value is JSON null. The pointer leads into values_
// and must not be kept across a change, as set replaces the whole object.
const boost::json::value* PreferenceStore::get(std::string_view key) const { return values_.if_contains(key); }

std::vector<std::string> PreferenceStore::keys() const {
    std::vector<std::string> out;
    out.reserve(values_.size());
    for (const auto& member : values_) out.emplace_back(member.key());
    return out;
}

std::optional<std::string> PreferenceStore::checkKey(std::string_view key) {
    if (key.empty()) return "The key must not be empty.";
    if (key.size() > kMaxKeyBytes) return "The key is longer than " + std::to_string(kMaxKeyBytes) + " bytes.";
    return std::nullopt;
}

// Measures the same text encode gives, so an accepted change is also within the bound load reads
// with. Exactly maxBytes_ still fits.
std::optional<std::string> PreferenceStore::checkSize(const boost::json::object& candidate) const {
    const std::size_t size = serializeJson(candidate).size();
    if (size <= maxBytes_) return std::nullopt;
    return "The preferences would take " + std::to_string(size) + " bytes, more than the " + sizeText(maxBytes_) +
           " they may hold; nothing was changed.";
}

// The change is made on a copy that replaces values_ only after the size check, so a refusal
// leaves the store as it was.
Result<void> PreferenceStore::set(std::string_view key, const boost::json::value& value) {
    if (unavailable_) return Error(kDomain, EROFS, *unavailable_);
    if (auto problem = checkKey(key)) return Error(kDomain, EINVAL, *problem);
    // Depth 64 passes; anything deeper is reported as 65 and refused, before the value is copied
    // or serialized.
    if (jsonDepth(value, kMaxDepth) > kMaxDepth)
        return Error(kDomain, EINVAL, "The value nests arrays and objects deeper than " + std::to_string(kMaxDepth) +
                                          " levels.");
    boost::json::object candidate = values_;
    candidate[key] = value;
    if (auto problem = checkSize(candidate)) return Error(kDomain, EFBIG, *problem);
    values_ = std::move(candidate);
    return {};
}

// An absent key is a success that yields false. No size check is needed, as removing can only
// shrink the text.
Result<bool> PreferenceStore::remove(std::string_view key) {
    if (unavailable_) return Error(kDomain, EROFS, *unavailable_);
    if (auto problem = checkKey(key)) return Error(kDomain, EINVAL, *problem);
    return values_.erase(key) > 0;
}

Result<void> PreferenceStore::clear() {
    if (unavailable_) return Error(kDomain, EROFS, *unavailable_);
    values_.clear();
    return {};
}

// Does not look at unavailable_: a refusing store encodes as an empty object, so write the result
// only after an accepted change.
std::string PreferenceStore::encode() const { return serializeJson(values_); }

} // namespace platform::services
