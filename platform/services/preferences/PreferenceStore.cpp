#include "platform/services/preferences/PreferenceStore.hpp"

#include "platform/foundation/FileDescriptor.hpp"
#include "platform/foundation/Json.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace platform::services {
namespace {

constexpr const char* kDomain = "Preferences";

std::string sizeText(std::size_t bytes) {
    if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

Error fileError(int error, const std::string& path) {
    return Error(kDomain, error, path + ": " + std::strerror(error));
}

int writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// The whole file, at most `limit` bytes; nullopt with errno set (EFBIG: larger).
std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        if (text.size() + static_cast<std::size_t>(n) > limit) {
            errno = EFBIG;
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace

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

Result<std::string> moveAsideDamaged(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    const std::string base = path + ".damaged-" + stamp;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string aside = attempt == 0 ? base : base + "-" + std::to_string(attempt + 1);
        // A name taken by an earlier damaged file is not replaced.
        if (::link(path.c_str(), aside.c_str()) == 0) {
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

void PreferenceStore::load() {
    values_.clear();
    unavailable_.reset();
    const std::string file = path();
    auto text = readSmallFile(file, maxBytes_);
    std::optional<std::string> damage;
    if (!text) {
        const int error = errno;
        if (error == ENOENT) return;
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

std::optional<std::string> PreferenceStore::checkSize(const boost::json::object& candidate) const {
    const std::size_t size = serializeJson(candidate).size();
    if (size <= maxBytes_) return std::nullopt;
    return "The preferences would take " + std::to_string(size) + " bytes, more than the " + sizeText(maxBytes_) +
           " they may hold; nothing was changed.";
}

Result<void> PreferenceStore::set(std::string_view key, const boost::json::value& value) {
    if (unavailable_) return Error(kDomain, EROFS, *unavailable_);
    if (auto problem = checkKey(key)) return Error(kDomain, EINVAL, *problem);
    if (jsonDepth(value, kMaxDepth) > kMaxDepth)
        return Error(kDomain, EINVAL, "The value nests arrays and objects deeper than " + std::to_string(kMaxDepth) +
                                          " levels.");
    boost::json::object candidate = values_;
    candidate[key] = value;
    if (auto problem = checkSize(candidate)) return Error(kDomain, EFBIG, *problem);
    values_ = std::move(candidate);
    return {};
}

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

std::string PreferenceStore::encode() const { return serializeJson(values_); }

Result<void> PreferenceStore::writeAtomically(const std::string& folder, const std::string& name, std::string_view text) {
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return fileError(errno, folder);
    const std::string target = appendingPathComponent(folder, name);
    // One writer per folder (one instance per app and Library folder): a work
    // file left by a run that was killed is taken over.
    const std::string work = target + ".new";
    ::unlink(work.c_str());
    FileDescriptor out(::open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return fileError(errno, work);
    int error = writeAll(out.get(), text);
    // On the disk before it takes the name: a crash of the machine then finds
    // the old file or the whole new one, not an empty one.
    if (!error && ::fsync(out.get()) != 0) error = errno;
    if (!error && ::close(out.release()) != 0) error = errno;
    if (!error && ::rename(work.c_str(), target.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(work.c_str());
        return fileError(error, target);
    }
    // The rename itself, on the disk.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
    return {};
}

} // namespace platform::services
