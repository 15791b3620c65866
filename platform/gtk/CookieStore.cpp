/*
 * Checks a SQLite cookie file before use and moves a damaged one out of the way.
 * setAsideDamagedCookieStore asks cookieStoreDamage for a reason, takes a new name from
 * setAsideName and renames the file with its journals. It has to run before anything else opens
 * the store, as the files are renamed under their path.
 */
#include "platform/gtk/CookieStore.hpp"

#include "platform/foundation/Log.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace platform::gtk {
namespace {

// What only a writer could settle, or another process holds: no damage.
bool undecided(int code) {
    // The low byte of an extended result code is its primary code: SQLITE_READONLY_ROLLBACK, 776,
    // becomes 8, SQLITE_READONLY.
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_READONLY ||
           primary == SQLITE_CANTOPEN || primary == SQLITE_NOMEM || primary == SQLITE_IOERR;
}

} // namespace

std::optional<std::string> cookieStoreDamage(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return std::nullopt;
    sqlite3* db = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::optional<std::string> damage;
    if (code == SQLITE_OK) {
        // quick_check reads every page and answers one row "ok" when sound.
        sqlite3_stmt* statement = nullptr;
        code = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr);
        if (code == SQLITE_OK) {
            code = sqlite3_step(statement);
            if (code == SQLITE_ROW) {
                const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                // The first row is enough: it is either "ok" or the first problem found, which
                // becomes the reason.
                if (!answer || std::strcmp(answer, "ok") != 0) damage = answer ? answer : "no answer";
                code = SQLITE_OK;
            } else if (code == SQLITE_DONE) {
                code = SQLITE_OK;
            }
        }
        // The message belongs to the connection, so it is copied into the string before the
        // statement and the connection go.
        if (code != SQLITE_OK && !undecided(code)) damage = sqlite3_errmsg(db);
        sqlite3_finalize(statement);
    } else if (!undecided(code)) {
        damage = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    }
    // Closing comes after the statement is finalized, as an open statement would keep the
    // connection from closing. A null handle is accepted.
    sqlite3_close(db);
    return damage;
}

std::string setAsideName(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    return path + ".damaged-" + stamp;
}

bool setAsideDamagedCookieStore(const std::string& path) {
    const auto damage = cookieStoreDamage(path);
    if (!damage) return true;
    // Built once, so the store and its journals get the same time stamp and still belong together
    // by name.
    const std::string aside = setAsideName(path);
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        // Saved at once, because later calls, logging among them, may overwrite errno.
        const int error = errno;
        log::system(log::format("The cookie store %@ is damaged (%@) and cannot be moved aside: %@; cookies are kept "
                                "in memory only for this run.",
                                {path, *damage, std::strerror(error)}));
        return false;
    }
    // Its journals belong to the damaged file, not to the fresh one.
    for (const char* companion : {"-journal", "-wal", "-shm"})
        std::rename((path + companion).c_str(), (aside + companion).c_str());
    log::system(log::format("The cookie store %@ was damaged (%@): moved it aside to %@; cookies start afresh.",
                            {path, *damage, aside}));
    return true;
}

} // namespace platform::gtk
