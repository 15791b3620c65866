// Runs the injected script layer in Node with a minimal window/document, so
// the promise and event semantics are checked, not just the text.

#include <gtest/gtest.h>

#include "platform/shell/ScriptBridge.hpp"
#include "support/CommandOutput.hpp"
#include "unit/foundation/TempDir.hpp"

#include <string>

namespace {

using testsupport::commandOutput;

// The shell prints "yes" only when it finds node; otherwise the output is empty and the comparison
// fails.
bool haveNode() { return commandOutput("command -v node >/dev/null 2>&1 && echo yes") == "yes\n"; }

// The page's world: messages posted to the handler land in `posted`; events
// dispatched on the document reach its listeners.
constexpr const char* kHarness = R"JS(
const posted = [];
const listeners = {};
class CustomEvent { constructor(type, init) { Object.defineProperty(this, 'type', { get: () => type }); this.detail = init ? init.detail : null; } }
global.CustomEvent = CustomEvent;
global.document = {
  addEventListener(type, f) { (listeners[type] = listeners[type] || []).push(f); },
  dispatchEvent(e) { (listeners[e.type] || []).forEach(f => f(e)); return true; },
};
global.window = global;
global.location = { href: process.argv[3] };
window.frames = [];
window.webkit = { messageHandlers: { shell: { postMessage(m) { posted.push(JSON.parse(JSON.stringify(m))); } } } };
const fs = require('fs');
eval(fs.readFileSync(process.argv[2], 'utf8'));
eval(fs.readFileSync(process.argv[2], 'utf8'));  // a second injection changes nothing
if (typeof shell === 'undefined') { console.log('no layer'); process.exit(0); }
const log = [];
const settle = (label, p) => p.then(v => log.push(label + ' resolved ' + JSON.stringify(v)),
                                    e => log.push(label + ' rejected ' + (e instanceof Error) + ' ' + e.message));
settle('ok', shell.call('NativeApi', 'nativeAction', ['x', 1]));
settle('err', shell.call('NativeApi', 'open', ['']));
settle('none', shell.call('NativeApi', 'open'));
settle('bad', shell.call('NativeApi', 'open', 'not an array'));
settle('no service', shell.call('', 'open'));
settle('no action', shell.call('NativeApi', { toString() { return 'open'; } }));
const [ok, err, none] = posted;
log.push('posted ' + posted.length + ' ' + JSON.stringify(Object.assign({}, ok, { callbackId: /^cb\.\w+\.1$/.test(ok.callbackId) })));
log.push('args of a call without args ' + JSON.stringify(none.args));
log.push('ids differ ' + (new Set(posted.map(m => m.callbackId)).size === 3));
shell.__result(ok.callbackId, 1, 'Action processed');
shell.__result(ok.callbackId, 9, 'late');           // dropped
shell.__result(err.callbackId, 9, 'Please provide url');
// A result this document does not wait for goes to its frames that have the layer.
const frameLog = [];
window.frames = [{ shell: { __result: (id, status) => frameLog.push('frame got ' + id + ' ' + status) } },
                 { get shell() { throw new Error('SecurityError'); } }];
shell.__result('cb.other.7', 1, null);
shell.__result(none.callbackId, 1, null);
log.push(frameLog.join(','));
document.addEventListener('onWebviewNativeClose', e => log.push('event ' + e.type + ' detail ' + JSON.stringify(e.detail) + ' hello=' + e.hello));
shell.emitDocumentEvent('onWebviewNativeClose', {"hello":"tite"});
shell.emitDocumentEvent('plain', null);
shell.emitDocumentEvent('onWebviewNativeClose', {"type":"ignored"});
setTimeout(() => console.log(log.join('\n')), 10);
)JS";

} // namespace

// The harness makes six calls: three are well formed and get posted, three are refused before
// anything is posted. It then plays the native side through __result, where status 1 resolves the
// promise with the value and status 9 rejects it with an Error that carries the value as its
// message.
TEST(BridgeScript, CallsSettleOnceAndDocumentEventsCarryTheirData) {
    if (!haveNode()) GTEST_SKIP() << "node is not installed";
    TempDir dir;
    TempDir::write(dir / "layer.js",
                   platform::shell::ScriptBridge::scriptSource({"file:///app/www/", "http://localhost:64000/"}));
    TempDir::write(dir / "harness.js", kHarness);
    // Node sees the harness as argv[1], so the layer's path must come next, as argv[2], and the
    // page's address last, as argv[3].
    auto page = [&](const std::string& href) {
        // Error output is folded into the result, so an exception in the script shows up in the
        // comparison. The quotes keep the shell from reading the address, which therefore must not
        // hold a single quote itself.
        return commandOutput("node " + (dir / "harness.js") + " " + (dir / "layer.js") + " '" + href + "' 2>&1");
    };
    // Documents elsewhere, including a page's about:blank and srcdoc frames, get no layer.
    for (const char* href : {"http://localhost:64001/", "about:srcdoc", "about:blank", "http://localhost.evil/",
                             "file:///app/wwwx/index.html"})
        EXPECT_EQ(page(href), "no layer\n") << href;
    // A result whose id this page does not know goes to its frames, while a known id stays here,
    // so the frame logs cb.other.7 alone; the second frame's throwing getter must not stop that.
    // Event data is copied onto the event as well as into detail, but a "type" in it must not
    // replace the event's own.
    std::string out = page("http://localhost:64000/index.html");
    // Lines logged while the script runs come first; promise callbacks run after it, and the
    // harness waits 10 ms before printing so that they are included. The three refused calls were
    // already rejected when their callbacks were attached, so they come before ok, err and none,
    // which settle at a later __result. The late status 9 leaves ok resolved, and a null value
    // arrives as undefined.
    EXPECT_EQ(out,
              "posted 3 {\"callbackId\":true,\"service\":\"NativeApi\",\"action\":\"nativeAction\",\"args\":[\"x\",1]}\n"
                  "args of a call without args []\n"
                  "ids differ true\n"
                  "frame got cb.other.7 1\n"
                  "event onWebviewNativeClose detail {\"hello\":\"tite\"} hello=tite\n"
                  "event onWebviewNativeClose detail {\"type\":\"ignored\"} hello=undefined\n"
                  "bad rejected true shell.call: args must be an array\n"
                  "no service rejected true shell.call: service and action must be non-empty strings\n"
                  "no action rejected true shell.call: service and action must be non-empty strings\n"
                  "ok resolved \"Action processed\"\n"
                  "err rejected true Please provide url\n"
                  "none resolved undefined\n")
        << out;
}
