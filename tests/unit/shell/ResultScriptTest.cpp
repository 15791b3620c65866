// The page's side of plug-in results, run in Node with a minimal window:
// JSON values as the promise's value, progress results through the call's
// fourth argument, and ERROR values on the rejection; the same whether each
// answer is evaluated or the engine hands them over in one batch.

#include <gtest/gtest.h>

#include "platform/shell/ScriptBridge.hpp"
#include "support/CommandOutput.hpp"
#include "unit/foundation/TempDir.hpp"

#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::commandOutput;

// Each posted call is answered by the scripts the native side would
// evaluate, or by the batch event (argv[4] = "batch") after three it ignores.
constexpr const char* kHarness = R"JS(
const posted = [];
global.window = global;
global.location = { href: 'http://localhost:64000/' };
const listeners = {};
global.document = {
  addEventListener(type, f) { (listeners[type] = listeners[type] || []).push(f); },
  dispatchEvent(e) { (listeners[e.type] || []).forEach(f => f(e)); return true; }
};
window.frames = [];
window.webkit = { messageHandlers: { shell: { postMessage(m) { posted.push(m); } } } };
eval(require('fs').readFileSync(process.argv[2], 'utf8'));
const log = [];
const settle = (label, p) => p.then(v => log.push(label + ' resolved ' + JSON.stringify(v)),
                                    e => log.push(label + ' rejected ' + e.message + ' detail=' + JSON.stringify(e.detail)));
const seen = [];
settle('stream', shell.call('S', 'stream', [], v => seen.push(JSON.stringify(v))));
settle('object', shell.call('S', 'object'));
settle('error', shell.call('S', 'error'));
settle('text error', shell.call('S', 'error'));
settle('no progress fn', shell.call('S', 'stream', [], 'not a function'));
settle('throwing progress', shell.call('S', 'stream', [], () => { throw new Error('page bug'); }));
process.on('uncaughtException', e => log.push('page error ' + e.message));
const id = i => JSON.stringify(posted[i].callbackId);
const answers = process.argv[3].replace(/"@(\d)"/g, (_, i) => id(Number(i)));
if (process.argv[4] === 'batch') {
  for (const detail of [42, '[', '{"a":1}', answers])
    document.dispatchEvent({ type: 'loopview:answers', detail: detail });
} else {
  eval(answers);
}
setTimeout(() => console.log(log.join('\n') + '\nprogress ' + seen.join(' ')), 20);
)JS";

} // namespace

// The harness starts six calls but posts only five, because the one given a string as its progress
// function is rejected before it posts. Placeholder "@4" therefore means the call whose progress
// function throws. Each quoted placeholder is swapped for the real callback id of that posted
// call.
TEST(ResultScript, ValuesResolveProgressGoesToTheCallbackAndErrorsCarryTheirValue) {
    if (commandOutput("command -v node >/dev/null 2>&1 && echo yes") != "yes\n") GTEST_SKIP() << "node is not installed";
    using platform::shell::CommandStatus;
    using platform::shell::ScriptBridge;
    struct Answer {
        const char* id;
        CommandStatus status;
        boost::json::value value;
        // With keep set, the result counts as progress and leaves the call open. Without it the
        // result settles the call, so for "@0" the two objects reach the progress function, the
        // array resolves the promise and "late" changes nothing.
        bool keep = false;
    };
    const std::vector<Answer> answers = {
        {"@0", CommandStatus::OK, {{"done", 1}}, true},
        {"@0", CommandStatus::OK, {{"done", 2}}, true},
        {"@0", CommandStatus::OK, boost::json::array{"a", 2}},
        {"@0", CommandStatus::OK, "late"},
        {"@1", CommandStatus::OK, {{"id", 7}, {"tags", {"x"}}}},
        {"@2", CommandStatus::Error, {{"code", 42}}},
        {"@3", CommandStatus::Error, "no such note"},
        {"@4", CommandStatus::OK, {{"done", 1}}, true},
        {"@4", CommandStatus::OK, "finished"},
    };
    // Both texts are built from the same answers, so one expected output can serve both modes. The
    // batch starts as a lone bracket, which is what the size test below relies on.
    std::string scripts, batch = "[";
    for (const auto& a : answers) {
        const std::optional<boost::json::value> value(a.value);
        scripts += ScriptBridge::resultScript(a.id, a.status, value, a.keep);
        // resultArguments gives the argument list without brackets, so each answer is wrapped
        // here. At size 1 only the opening bracket is present and no comma is written; later
        // entries get one, giving the shape [[...],[...]].
        batch += (batch.size() > 1 ? ",[" : "[") + ScriptBridge::resultArguments(a.id, a.status, value, a.keep) + "]";
    }
    batch += "]";
    TempDir dir;
    TempDir::write(dir / "layer.js", ScriptBridge::scriptSource({"http://localhost:64000/"}));
    TempDir::write(dir / "harness.js", kHarness);
    for (const auto& [mode, text] : {std::pair{"scripts", scripts}, std::pair{"batch", batch}}) {
        TempDir::write(dir / "answers.js", text);
        // The answers travel through a quoted command substitution, so the shell leaves the quotes
        // inside the JSON alone. Standard error is merged into the output, so a Node failure shows
        // up in the comparison.
        std::string out = commandOutput("node " + (dir / "harness.js") + " " + (dir / "layer.js") + " \"$(cat " +
                                        (dir / "answers.js") + ")\" " + mode + " 2>&1");
        // Order matters here. The call with the bad progress argument is already rejected before
        // any answer arrives, so it logs first. The page's own exception surfaces after the
        // promises have settled, which shows that it stopped neither the later answers nor the
        // "finished" result of its own call.
        EXPECT_EQ(out,
                  "no progress fn rejected shell.call: onProgress must be a function detail=undefined\n"
                  "stream resolved [\"a\",2]\n"
                  "object resolved {\"id\":7,\"tags\":[\"x\"]}\n"
                  "error rejected {\"code\":42} detail={\"code\":42}\n"
                  "text error rejected no such note detail=undefined\n"
                  "throwing progress resolved \"finished\"\n"
                  "page error page bug\n"
                  "progress {\"done\":1} {\"done\":2}\n")
            << mode << ": " << text;
    }
}
