#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::services {

// Our work items (a write, copy or extraction in progress, a folder being
// removed, an append's journal) live beside what they become, under names
// starting with kWorkPrefix (FileStore.hpp). A process killed during the
// work leaves them behind; they are told from live ones by two marks:
// - the name holds the owner's process id: ".lv-<purpose>-<pid>-<n>-<name>";
// - the owner holds an flock(2) on the item for as long as the work lasts
//   (lockWorkItem), which the kernel drops when the process ends, however.
// An item is debris when its lock is free and either its owner is gone or it
// is older than kWorkGraceSeconds (the owner's id may have been reused; no
// live work goes that long without its lock, whose only gap is the moment
// between making the item and locking it).
inline constexpr long kWorkGraceSeconds = 60;

// Whether a name of the path `path` ("a/b/c") starts with kWorkPrefix: such
// names are the app's own, so pages and archives may not make them (a sweep
// would take them for debris, and listings never show them).
bool namesWorkItem(std::string_view path);
// A fresh work name for `name` in its folder.
std::string workName(std::string_view purpose, std::string_view name);
// Takes the owner's lock on the open work item `fd` (a file or a folder).
void lockWorkItem(int fd);

// Below the folder `root`, at any depth: removes the debris, and cuts back
// the files whose append a journal shows was cut short. Never follows a
// link; leaves a download's partial file (kept for its resume) alone.
// Returns how many items it removed.
std::size_t sweepWorkItems(int root);
// The first time this process uses the folder `path` (open as `root`),
// sweeps it on a thread of its own, so a large folder never holds a call up.
void sweepFolderOnce(const std::string& path, int root);
// Waits for the sweeps started so far (tests).
void waitForSweeps();

} // namespace platform::services
