#pragma once

#include "platform/foundation/FileDescriptor.hpp"

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace platform::services {

// An append is all or nothing across a crash: before the bytes go out, a
// small journal beside the file, ".lv-append-<name>", records the file's
// length before and after and its identity, and is on the disk. The journal
// goes once the bytes are. A journal found later whose owner is gone (its
// lock is free) means the append was cut short: a file longer than it was
// and shorter than the append makes it is cut back to its old length; a
// file that has the whole append keeps it.

// The journal's name for the file `name`.
std::string appendJournalName(std::string_view name);
bool isAppendJournal(std::string_view name);

// Starts an append of `length` bytes to the file `name` of `dir`, open as
// `file`: the journal, written, flushed and locked. 0 or an errno (EBUSY
// while another process appends to the same file).
int beginAppend(int dir, const std::string& name, int file, std::size_t length, FileDescriptor& journal);
// The append is on the disk: the journal goes.
void endAppend(int dir, const std::string& name, FileDescriptor& journal);

// Settles the journal `journalName` of `dir` if one is there: cuts its file
// back when the append was cut short, then removes it. With `wait`, waits
// up to two seconds for a live owner's append to end; without, or past
// that, leaves a live one alone.
// `openFile` opens the file for writing (-1 when it cannot); by default by
// its name in `dir`, never through a link.
void settleJournal(int dir, const std::string& journalName, bool wait,
                   const std::function<int()>& openFile = {});
// Settles the journal of the file at `path` (normalised) below `root`, if
// it has one, before the file is used; waits for a live append to end.
void settleAppendAt(int root, const std::string& path);

} // namespace platform::services
