// The real program's answers that need no server: usage and refusals.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

std::filesystem::path programPath() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "loopview";
}

struct Run {
    int status = -1;
    std::string output;  // standard output and error
};

Run run(const std::string& arguments) {
    Run result;
    std::string command = programPath().string() + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[1024];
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
        EXPECT_EQ(r.output.rfind("usage: ", 0), 0u) << r.output;
        EXPECT_NE(r.output.find("--bundle DIR"), std::string::npos);
    }
    auto wrong = run("--bundle");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.output.find("option --bundle needs a value"), std::string::npos) << wrong.output;
}

} // namespace
