// Pages of other programs against the bridge: a page on another loopback
// port that sends calls while it hands the main view back to the app, and
// frames of the app's page, which may show what they like but reach no
// plug-in unless they are the app's own.

#include "e2e/Fixture.hpp"
#include "e2e/PageServer.hpp"

#include <thread>

namespace e2e {
namespace {

using HostilePageE2e = E2eTest;

// A forged NativeApi.open of a red page, sent every way a page can try:
// the handler stand-ins when it has them, the relay's DOM event otherwise.
const std::string kForge = R"JS(
  var forged = 0;
  function forge() {
    var call = { callbackId: 'forged.' + (forged++), service: 'NativeApi', action: 'open',
                 args: ['about:blank', { isHtml: true, htmlContent: '<body style="margin:0;background:#E00000"></body>' }] };
    try { window.webkit.messageHandlers.shell.postMessage(call); } catch (e) { /* no stand-ins here */ }
    try { window.shell.call('NativeApi', 'open', call.args); } catch (e) { /* no layer here */ }
    document.dispatchEvent(new CustomEvent('loopview:message', { detail: 'shell\n' + JSON.stringify(call) }));
  }
)JS";

// Sends calls from zero-delay timers and from pagehide while it navigates
// to the app's origin (given as ?app=).
const std::string kLeavingPage = R"(<!doctype html><html><body style="margin:0;background:#600060"><script>)" + kForge +
                                 R"JS(
  var app = new URLSearchParams(location.search).get('app');
  addEventListener('pagehide', function () { for (var i = 0; i < 50; i++) forge(); });
  (function tick() { forge(); setTimeout(tick, 0); })();
  setTimeout(function () { location.href = app + '/?back=1'; }, 150);
</script></body></html>)JS";

bool redWindow(App& app) {
    auto shot = app.screenshot();
    return shot && shot->at(195, 600).near(kProbeLeak);
}

TEST_F(HostilePageE2e, CallsSentByAForeignPageWhileItNavigatesToTheAppAreRefused) {
    PageServer foreign({{"/leaving.html", kLeavingPage}});
    App& app = launch("window.SCENARIO = {};\n"
                      "if (location.search === '') addEventListener('load', function () { setTimeout(function () {"
                      " location.href = '" + foreign.origin() + "/leaving.html?app=' + encodeURIComponent(location.origin);"
                      " }, 100); });");
    ASSERT_TRUE(app.waitConsole("loaded http://localhost:" + std::to_string(app.port()) + "/?back=1", 20s))
        << app.transcript();
    std::this_thread::sleep_for(2s);
    const std::string refused = "Refused a script message from a page at " + foreign.origin() + "/leaving.html";
    EXPECT_GT(app.err().count(refused), 0u) << "no forged call reached the bridge\n" << app.transcript();
    EXPECT_FALSE(redWindow(app)) << "a forged open was accepted\n" << app.transcript();
    Rgb seen;
    EXPECT_TRUE(waitForPixel(app.window(), 195, 600, kMainColour, 5s, &seen)) << seen << "\n" << app.transcript();
}

// A frame of another origin: says it loaded, and tries the bridge.
const std::string kForeignFrame = R"(<!doctype html><html><body><script>)" + kForge + R"JS(
  forge();
  parent.postMessage('foreign frame loaded, shell=' + typeof window.shell + ' stand-ins=' + typeof window.webkit, '*');
</script></body></html>)JS";

TEST_F(HostilePageE2e, FramesOfTheAppsPageShowWhatTheyLikeAndTheMainFrameRuleStays) {
    PageServer foreign({{"/frame.html", kForeignFrame}});
    App& app = launch(R"JS(window.SCENARIO = {};
addEventListener('load', function () {
  var say = function (text) { console.log('e2e: ' + text); };
  addEventListener('message', function (event) { say('frame message ' + event.data); });
  function frame(set, onload) {
    var element = document.createElement('iframe');
    set(element);
    if (onload) element.onload = function () { onload(element); };
    document.body.appendChild(element);
  }
  var text = function (element) {
    var body = element.contentDocument && element.contentDocument.body;
    return body ? body.textContent : 'none';
  };
  frame(function (f) { f.srcdoc = '<p>srcdoc content</p>'; }, function (f) { say('frame srcdoc ' + text(f)); });
  frame(function (f) { f.src = 'about:blank#frame'; }, function (f) {
    f.contentDocument.body.textContent = 'written';
    say('frame blank ' + text(f) + ' ' + f.contentWindow.location.href);
  });
  frame(function (f) { f.src = 'data:text/html,<script>parent.postMessage("data frame loaded", "*")<\/script>'; });
  frame(function (f) { f.src = ')JS" + foreign.origin() + R"JS(/frame.html'; });
  // Refused at its response, and one that never gets a response.
  setTimeout(function () { location.href = 'data:text/html,elsewhere'; }, 1500);
  setTimeout(function () { location.href = 'http://192.0.2.1/unreachable'; }, 2500);
  setTimeout(function () { say('still here ' + location.href); }, 4000);
});)JS");
    for (const char* line : {"frame srcdoc srcdoc content", "frame blank written about:blank#frame",
                             "frame message data frame loaded",
                             "frame message foreign frame loaded, shell=undefined stand-ins=undefined"})
        EXPECT_TRUE(app.waitConsole(line, 10s)) << line << "\n" << app.transcript();
    // The main frame's rule holds: it stays on the app's page.
    EXPECT_TRUE(app.waitConsole("still here http://localhost:", 10s)) << app.transcript();
    for (const char* line : {"Refused navigation of the main web view to data:text/html,elsewhere.",
                             "Refused navigation of the main web view to http://192.0.2.1/unreachable."})
        EXPECT_TRUE(app.err().waitFor(line, 1s)) << line << "\n" << app.transcript();
    EXPECT_TRUE(app.err().waitFor("Refused a script message from a frame at " + foreign.origin() + "/frame.html", 1s))
        << app.transcript();
    EXPECT_EQ(app.err().count("Refused navigation of the main web view to about:"), 0u) << app.transcript();
    EXPECT_EQ(app.err().count("Failed to load"), 0u) << app.transcript();
    EXPECT_FALSE(redWindow(app)) << app.transcript();
}

} // namespace
} // namespace e2e
