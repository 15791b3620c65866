#pragma once

#include <optional>
#include <string>

namespace platform::gtk {

// The engine's cookie file (SQLite, written by libsoup). A damaged one makes
// libsoup warn and keep no cookie again, for good; so it is looked at before
// the engine opens it.

// Why the SQLite file at `path` is damaged, or nullopt when it is sound, is
// missing or empty (a fresh store), or cannot be judged read-only (it is
// busy, or holds a journal that only a writer can roll back).
std::optional<std::string> cookieStoreDamage(const std::string& path);

// The name a damaged store is moved to: `path` with ".damaged-" and the
// local date and time, e.g. cookies.sqlite.damaged-2026-12-19-063012.
std::string setAsideName(const std::string& path);

// A damaged store (and its journal files) is moved aside with one line, so
// the engine starts a fresh one. False when it stays in the way: the store
// could not be moved (said in one line) and must not be used.
bool setAsideDamagedCookieStore(const std::string& path);

} // namespace platform::gtk
