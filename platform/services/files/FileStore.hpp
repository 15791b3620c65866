#pragma once

#include "platform/foundation/FileDescriptor.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/services/files/WorkItems.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::services {

// The largest file one Files call reads or writes (text or bytes before base64).
inline constexpr std::size_t kMaxFileBytesPerCall = 32u << 20;

// The page's base folders, by key: "data", "documents" (kept), "cache" (may be
// cleared by the user) and "temporary" (emptied when a run first uses it), below
// the app's own per-user folders: $XDG_DATA_HOME/<app id>/{files,documents}
// and $XDG_CACHE_HOME/<app id>/{files,tmp}. A run on a Library folder of the
// user's choosing (--library) keeps them in it instead, as everything else it
// writes: <library>/{files,documents} and <library>/Caches/{files,tmp}.
const std::vector<std::string>& baseKeys();
// The folder of `key` for `appId`; empty for an unknown key. `library` is the
// chosen Library folder, empty for the app's default one.
std::string baseFolderPath(const std::string& key, const std::string& appId, const std::string& library = {});
// Opens it (made when missing) as an O_PATH folder descriptor; -1 with errno.
// The first use in a process also sweeps the folder of the work items that
// killed runs left (WorkItems.hpp).
int openBaseFolder(const std::string& key, const std::string& appId, const std::string& library = {});
// Empties the temporary folder once per process and folder.
void emptyTemporaryOnce(const std::string& appId, const std::string& library = {});

// Names of our own work files (a write in progress, a download, a staged
// extraction) start with this; listings leave them out. Their names and
// clean-up: WorkItems.hpp.
inline constexpr std::string_view kWorkPrefix = ".lv-";

// File operations below a base folder descriptor, on normalised relative
// paths (PathResolution.hpp). A failure is a fileError: its code the errno
// (EFBIG: over kMaxFileBytesPerCall).
Result<std::string> readFile(int root, const std::string& path);
// Replaces the file whole: a work file in the same folder, written, flushed
// and renamed over it. On any failure the old file is left as it was.
Result<void> writeFile(int root, const std::string& path, std::string_view data);
// Adds to the end (makes the file when missing), all or nothing: on failure
// the file is cut back to its old length, and an append cut short by a crash
// is cut back at the file's next use (AppendJournal.hpp).
Result<void> appendFile(int root, const std::string& path, std::string_view data);
// Entries: {name, type ("file", "folder", "link", "other"), size, modified (ms)}.
Result<boost::json::array> listFolder(int root, const std::string& path);
Result<boost::json::object> statItem(int root, const std::string& path);
// With `recursive`, missing parents are made too and an existing folder is fine.
Result<void> makeFolder(int root, const std::string& path, bool recursive);
// A folder only when empty, unless `recursive`. Links are removed, not followed.
Result<void> removeItem(int root, const std::string& path, bool recursive);
// Never over an existing item (EEXIST). A copied folder appears whole.
Result<void> copyItem(int fromRoot, const std::string& from, int toRoot, const std::string& to);
Result<void> moveItem(int fromRoot, const std::string& from, int toRoot, const std::string& to);

// "not found", "no space left", "not allowed", ... for an errno.
std::string describeFileError(int error);
// The Error of a failed file operation: the errno as its code,
// describeFileError's text as its description.
Error fileError(int error);
// Success for 0, else fileError(error): for the errno-level helpers below.
Result<void> fileResult(int error);

// The steps the operations are made of, as the system calls they wrap: 0 or
// an errno.
// Writes all of `data` to `fd`.
int writeAll(int fd, const char* data, std::size_t size);
// Renames without replacing (falls back to a check where the file system lacks it).
int renameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to);
// Removes a folder and what it holds, never following a link.
int removeTree(int parent, const std::string& name);
// The names in the folder `folder` but "." and "..".
Result<std::vector<std::string>> folderNames(int folder);

} // namespace platform::services
