#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.hpp"

namespace platform {

// File operations that report failure as a Result whose error carries the OS
// error text and the path. Every operation is virtual so a test can derive a
// manager that fails on purpose.
class FileManager {
public:
    virtual ~FileManager() = default;

    static std::shared_ptr<FileManager> defaultManager();

    // Symbolic links are followed: a dangling link does not exist.
    virtual bool fileExistsAtPath(const std::string& path);
    virtual bool fileExistsAtPath(const std::string& path, bool& isDirectory);

    // The whole file, or nullopt when it cannot be read (missing, a folder, no access).
    virtual std::optional<std::string> contentsAtPath(const std::string& path);

    // Names in a folder (without "." and ".."), in no particular order.
    virtual Result<std::vector<std::string>> contentsOfDirectoryAtPath(const std::string& path);

    // With intermediate directories, an existing folder is no error.
    virtual Result<void> createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories);
    // Removes the item and everything below it; a missing item is an error.
    virtual Result<void> removeItemAtPath(const std::string& path);
    // Copies the item and everything below it; symbolic links are copied as links,
    // and the copies keep the owner's permissions alone (group and others get none).
    // Fails when something exists at dst. A failure part-way leaves what was copied.
    virtual Result<void> copyItemAtPath(const std::string& src, const std::string& dst);
    // Renames src to dst; fails when something exists at dst.
    virtual Result<void> moveItemAtPath(const std::string& src, const std::string& dst);
    // Puts `replacement` at `target` in one step (both in the same file system) and
    // removes what was at `target` before. No moment exists at which `target` is
    // missing, unless the file system cannot swap two names.
    virtual Result<void> replaceItemAtPath(const std::string& target, const std::string& replacement);
    // Writes `contents` as the whole file at `path` (the user's alone): into a
    // work file beside it, renamed over it, so that a reader sees the old file
    // or the new one, never part of one. Links are not followed.
    virtual Result<void> createFileAtPath(const std::string& path, const std::string& contents);

protected:
    // Copies one regular file; the recursive copy calls it for each file.
    virtual Result<void> copyRegularFile(const std::string& src, const std::string& dst);
    // Swaps the two names atomically.
    virtual Result<void> exchangeItems(const std::string& a, const std::string& b);

private:
    Result<void> copyTree(const std::string& src, const std::string& dst);
};

} // namespace platform
