// Files work killed for real: the app gets SIGKILL while a page's write or
// unzip has its hidden work item out, or while an append's bytes are half
// written; the next run on the same folders leaves no debris and no torn
// file.

#include "e2e/Fixture.hpp"
#include "e2e/KeptFolder.hpp"

#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using CrashDebrisE2e = E2eTest;

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The test bundle's configuration with the Files and Zip plug-ins.
std::string configWithFiles() {
    std::string text = contentOf(sourceBundlePath() + "/config.json");
    const std::string plugins = "\"plugins\": {";
    const auto at = text.find(plugins);
    if (at == std::string::npos) throw std::runtime_error("no plugins in the test bundle's config.json");
    return text.insert(at + plugins.size(), "\n    \"Files\": \"Files\",\n    \"Zip\": \"Zip\",");
}

// The names in `folder` that start with `prefix`.
std::vector<std::string> namesStarting(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string_view(entry->d_name).starts_with(prefix)) found.emplace_back(entry->d_name);
        closedir(dir);
    }
    return found;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
    return out;
}

long long sizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}


// The page's part: "e2e: base N PATH" once the base folder is known (N the
// file's size, the file made with its old text when missing); then its work,
// unless the test has put a file "done" beside it; "e2e: size N" at the end.
// The same script for every run: the Library keeps the first run's copy of
// the bundle's pages.
constexpr const char* kPage = R"js(
window.addEventListener('load', async () => {
  const files = (action, ...args) => window.shell.call('Files', action, args);
  try {
    const base = await files('basePath', 'data');
    if (!(await files('exists', 'data', FILE))) await files('writeText', 'data', FILE, OLD);
    const before = (await files('stat', 'data', FILE)).size;
    const done = await files('exists', 'data', 'done');
    console.log('e2e: base ' + before + ' ' + base);
    if (!done) await WORK(files);
    console.log('e2e: size ' + (await files('stat', 'data', FILE)).size);
  } catch (e) { console.log('e2e: failed ' + e.message); }
});
)js";

std::string scenario(const std::string& file, const std::string& old, const std::string& work) {
    return "window.SCENARIO = {}; const FILE = '" + file + "', OLD = '" + old + "', WORK = " + work + ";\n" + kPage;
}

struct Base {
    long long before = -1;  // the file's size when the page started its work
    std::string path;
};

// Waits for the page's "base" line.
std::optional<Base> waitForBase(App& app) {
    auto line = app.waitConsole("base ", 30s);
    if (!line) return std::nullopt;
    const std::string rest = line->substr(line->find("base ") + 5);
    const auto space = rest.find(' ');
    return Base{std::stoll(rest.substr(0, space)), rest.substr(space + 1)};
}

App::Options options(const KeptFolder& library, const KeptFolder& xdg, std::string scenarioText) {
    App::Options o;
    o.scenario = std::move(scenarioText);
    o.config = configWithFiles();
    o.library = library.path;
    o.xdg = xdg.path;
    return o;
}

constexpr std::size_t kBig = 24u << 20;
const std::string kOld = "old text";

// Marks the base folder so that the next run's page does no work of its own.
void markDone(const std::string& base) { std::ofstream(base + "/done") << "done"; }

// A page's work that leaves a hidden work item out while it runs.
struct WorkCase {
    const char* name;
    const char* file;        // the file the page makes when missing (with kOld) and looks at
    std::string work;        // the page's work (JS, given the Files call)
    const char* workPrefix;  // the names of its work items
    // What the base folder (the Library's "files") holds before the first run.
    std::function<void(const std::string& base)> prepare;
    // What the base folder must hold once the killed work is swept.
    std::function<void(const std::string& base)> expectWhole;
};

std::vector<WorkCase> workCases() {
    return {
        // Writes one after another, each of its own letter, so that one is
        // always under way while the test looks.
        {"write", "big.txt",
         "async (files) => { for (let i = 0; i < 8; i++)"
         " await files('writeText', 'data', FILE, String.fromCharCode(97 + i).repeat(" +
             std::to_string(kBig) + ")); }",
         ".lv-write-", [](const std::string&) {},
         [](const std::string& base) {
             // The old text, or an earlier write's letter throughout.
             const std::string kept = contentOf(base + "/big.txt");
             if (kept == kOld) return;
             ASSERT_EQ(kept.size(), kBig) << "neither the old file nor a whole write";
             EXPECT_TRUE(kept.find_first_not_of(kept[0]) == std::string::npos && kept[0] >= 'a' && kept[0] <= 'h')
                 << "a mixed file";
         }},
        // An archive of 4000 small files, extracted into a hidden work folder.
        {"unzip", "archive.zip", "(files) => window.shell.call('Zip', 'unzip', ['data', FILE, 'data', 'out'])",
         ".lv-unzip-",
         [](const std::string& base) {
             fs::create_directories(base);
             auto made = run({"python3", "-c",
                              "import sys, zipfile\n"
                              "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                              "    for i in range(4000): z.writestr('d%d/f%d.txt' % (i % 10, i), ('line %d\\n' % i) * 1000)\n",
                              base + "/archive.zip"});
             ASSERT_EQ(made.status, 0) << made.errors;
         },
         [](const std::string& base) {
             EXPECT_FALSE(fs::exists(base + "/out")) << "a folder of an extraction that never ended";
             EXPECT_GT(sizeOf(base + "/archive.zip"), 100000) << "the archive changed";
         }},
    };
}

TEST_F(CrashDebrisE2e, WorkKilledWithItsWorkItemOutLeavesNoDebrisAfterTheNextRunsFirstUse) {
    for (const auto& c : workCases()) {
        SCOPED_TRACE(c.name);
        KeptFolder library, xdg;
        const auto launchOptions = options(library, xdg, scenario(c.file, kOld, c.work));
        c.prepare(library.path + "/files");
        if (HasFatalFailure()) return;
        std::string base;
        {
            App app(launchOptions);
            auto at = waitForBase(app);
            ASSERT_TRUE(at) << app.transcript();
            base = at->path;
            // Stopped, the app cannot rename the work item away between the
            // look and the kill.
            bool killed = false;
            for (auto until = Clock::now() + 20s; !killed && Clock::now() < until && app.process().running();) {
                if (namesStarting(base, c.workPrefix).empty()) {
                    std::this_thread::sleep_for(1ms);
                    continue;
                }
                ::kill(app.process().pid(), SIGSTOP);
                if (!namesStarting(base, c.workPrefix).empty()) killed = ::kill(app.process().pid(), SIGKILL) == 0;
                else ::kill(app.process().pid(), SIGCONT);
            }
            ASSERT_TRUE(killed) << "no work item seen\n" << app.transcript();
            ASSERT_TRUE(app.process().wait(10s)) << app.transcript();
            ASSERT_EQ(namesStarting(base, c.workPrefix).size(), 1u) << "the kill left no work item";
        }

        markDone(base);
        App app(launchOptions);
        ASSERT_TRUE(app.waitConsole("size ", 30s)) << app.transcript();
        EXPECT_TRUE(eventually([&] { return namesStarting(base, ".lv-").empty(); }, 5s))
            << "debris left: " << joined(namesStarting(base, ".lv-")) << "\n" << app.transcript();
        c.expectWhole(base);
    }
}

TEST_F(CrashDebrisE2e, AnAppendKilledHalfWayIsCutBackAtTheFilesNextUse) {
    KeptFolder library, xdg;
    const auto launchOptions = options(library, xdg,
                             scenario("log.txt", "old line",
                                      "(files) => files('appendText', 'data', FILE, 'a'.repeat(" +
                                          std::to_string(kBig) + "))"));
    const auto big = static_cast<long long>(kBig);
    // SIGKILL ends a write(2) part way, which is how a crash tears an append.
    // The kill may still come after the last byte (the app then waits on
    // the disk): another run tries again.
    Base torn;
    std::string attempts;
    for (int attempt = 0; attempt < 3 && torn.path.empty(); ++attempt) {
        App app(launchOptions);
        auto at = waitForBase(app);
        ASSERT_TRUE(at) << app.transcript();
        const std::string file = at->path + "/log.txt";
        bool killed = false;
        for (auto until = Clock::now() + 20s; !killed && Clock::now() < until;) {
            const long long grown = sizeOf(file) - at->before;
            if (grown > 0 && grown < big) killed = ::kill(app.process().pid(), SIGKILL) == 0;
            else std::this_thread::sleep_for(100us);
        }
        ASSERT_TRUE(killed) << "the append was never seen under way\n" << app.transcript();
        ASSERT_TRUE(app.process().wait(10s)) << app.transcript();
        const long long grown = sizeOf(file) - at->before;
        attempts += "run " + std::to_string(attempt) + ": " + std::to_string(grown) + " of " + std::to_string(big) +
                    " bytes out\n";
        if (grown > 0 && grown < big) torn = *at;
    }
    ASSERT_FALSE(torn.path.empty()) << "no kill tore an append\n" << attempts;
    EXPECT_EQ(namesStarting(torn.path, ".lv-append-").size(), 1u) << "no journal beside the torn file";

    // The next run's first use of the file.
    markDone(torn.path);
    App app(launchOptions);
    ASSERT_TRUE(app.waitConsole("size ", 30s)) << app.transcript();
    const std::string kept = contentOf(torn.path + "/log.txt");
    const auto size = static_cast<long long>(kept.size());
    EXPECT_TRUE(size == torn.before || size == torn.before + big)
        << "part of an append kept: " << size - torn.before << " of " << big << " bytes\n" << attempts;
    EXPECT_TRUE(kept.starts_with("old line")) << "the old data changed";
    EXPECT_EQ(kept.find_first_not_of('a', 8), std::string::npos) << "the appended bytes changed";
    EXPECT_TRUE(app.waitConsole("size " + std::to_string(size), 1s)) << "the page saw another size\n" << app.transcript();
    EXPECT_TRUE(namesStarting(torn.path, ".lv-").empty()) << "the journal stayed";
}

} // namespace
} // namespace e2e
