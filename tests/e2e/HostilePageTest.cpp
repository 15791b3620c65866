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
    document.dispatchEvent(new CustomEvent('loopview:message', { detail: JSON.stringify(['shell', JSON.stringify(call)]) }));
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

} // namespace
} // namespace e2e
