#pragma once

#include <sys/types.h>

#include <atomic>

namespace platform {

// openat(2) of `relative` below the folder `root` (a descriptor) through
// openat2(2) with RESOLVE_BENEATH: the kernel resolves the whole path in one
// call and fails with EXDEV when it would leave the folder (an absolute
// path, "..", a symbolic link anywhere in it that points out). Returns the
// descriptor, or -1 with errno set. Where the kernel or a sandbox refuses
// openat2 it answers ENOSYS and remembers that; callers then take a way of
// their own that is at least as strict.
int openBeneath(int root, const char* relative, int flags, mode_t mode = 0);

// Whether openBeneath tries openat2 (off once refused; tests switch it off).
std::atomic<bool>& beneathOpenUsable();

} // namespace platform
