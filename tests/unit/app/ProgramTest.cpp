// The real program's answers before it serves: usage, refusals, and the
// one-instance rule of a headless run.

#include <gtest/gtest.h>

#include "unit/foundation/TempDir.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program. Background passes it to posix_spawn, so
// the child gets the same environment as the test.
extern char** environ;

namespace {

// The path starts from the running test binary, so the working directory does not matter. The
// first parent_path drops the file name and the second the folder, so a test at /build/tests/t
// looks for /build/loopview.
std::filesystem::path programPath() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "loopview";
}

struct Run {
    // Stays -1 when the pipe cannot be opened or the program is ended by a signal. No exit code
    // equals it, so every status check then fails.
    int status = -1;
    std::string output;  // standard output and error
};

// Goes through the shell, so the arguments split at spaces and a path with a space in it would
// arrive in pieces. It returns once the program has ended, which suits only runs that stop by
// themselves; Background is for those that keep serving.
Run run(const std::string& arguments) {
    Run result;
    std::string command = programPath().string() + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[1024];
    // Reads to the end before pclose, so a program with much to say cannot block on a full pipe.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(Program, HelpPrintsTheUsageAndSucceedsWhileMistakesFail) {
    if (!std::filesystem::exists(programPath())) GTEST_SKIP() << programPath() << " is not built";
    for (const char* help : {"--help", "-h", "--headless --help"}) {
        auto r = run(help);
        EXPECT_EQ(r.status, 0) << help;
        // rfind with position 0 can match only at the very start, so text printed before the usage
        // fails the check.
        EXPECT_EQ(r.output.rfind("usage: ", 0), 0u) << r.output;
        EXPECT_NE(r.output.find("--bundle DIR"), std::string::npos);
    }
    auto wrong = run("--bundle");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.output.find("option --bundle needs a value"), std::string::npos) << wrong.output;
}

// A headless run in the background, its standard output read until a line shows.
class Background {
public:
    // Starts the program without a shell, so each argument arrives whole. Both pipe ends close on
    // exec, but the copy that dup2 makes as standard output does not, and that copy is all the
    // child keeps of the pipe.
    explicit Background(const std::vector<std::string>& arguments) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<std::string> args{programPath().string()};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // argv points into the strings of args, so args must not change from here until the spawn
        // is done.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The child must hold the only write end. If this one stayed open, read would not report
        // the end of the output when the program exits, and waitFor would run to its deadline.
        close(out[1]);
        fd_ = out[0];
    }
    // Asks the program to stop and waits until it has, so no run outlives its test. Objects
    // declared later are destroyed first, so the temporary folders declared before a Background
    // are still there while it shuts down.
    ~Background() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    // Output adds up in seen_ across calls, so a line that has already been read is found at once.
    // The wait ends early when the program closes its output, and each poll lasts at most 200 ms
    // so that the 10 second deadline is checked regularly.
    bool waitFor(const std::string& text) {
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             seen_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buffer[512];
            auto n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            seen_.append(buffer, static_cast<std::size_t>(n));
        }
        return seen_.find(text) != std::string::npos;
    }
    const std::string& seen() const { return seen_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string seen_;
};

// Every entry below `folder` with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> snapshot(const std::string& folder) {
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> entries;
    // Folders count with size 0 but keep their modification time, so an entry added or removed
    // shows even in a folder whose other files are unchanged.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        entries[entry.path().string()] = {entry.is_regular_file() ? entry.file_size() : 0, entry.last_write_time()};
    return entries;
}

TEST(Program, HeadlessASecondInstanceOnTheSameLibraryFolderIsRefusedWithoutTouchingIt) {
    if (!std::filesystem::exists(programPath())) GTEST_SKIP() << programPath() << " is not built";
    TempDir bundle, library, otherLibrary;
    TempDir::write(bundle / "www/index.html", "<html>one</html>");
    TempDir::write(bundle / "www/version.json", R"({"version":"1"})");
    const std::string ready = "Running headless; start page http://localhost:";

    Background first({"--headless", "--bundle", bundle.path(), "--library", library.path()});
    // The snapshot has to wait for the ready line, or the first run's own startup writes could
    // look like the second run's doing.
    ASSERT_TRUE(first.waitFor(ready)) << first.seen();
    const auto before = snapshot(library.path());

    TempDir::write(bundle / "www/version.json", R"({"version":"2"})");  // a second run would stage again
    auto second = run("--headless --bundle " + bundle.path() + " --library " + library.path());
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("Another instance of this app is running on the Library folder " + library.path()),
              std::string::npos)
        << second.output;
    EXPECT_EQ(second.output.find(ready), std::string::npos) << second.output;
    EXPECT_EQ(snapshot(library.path()), before);

    // The first run is still alive and the bundle is the same, so only the different Library
    // folder can let this one start.
    Background other({"--headless", "--bundle", bundle.path(), "--library", otherLibrary.path()});
    EXPECT_TRUE(other.waitFor(ready)) << other.seen();
}

} // namespace
