/*
 * Chooses the engine for a new web view and provides the script-evaluating way of handing answers
 * and events to a page.
 */
#include "platform/web/WebEngine.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/web/HeadlessEngine.hpp"

namespace platform::web {
namespace {

// A function-local static is built on first use, so setFactory works even during static
// initialization.
WebEngine::Factory& factory() {
    static WebEngine::Factory f;
    return f;
}

} // namespace

void WebEngine::sendToPage(PageCall call, const std::string& label, const std::string& arguments) {
    const bool answer = call == PageCall::Answer;
    evaluateJavaScript(std::string(answer ? kScriptAnswerFunction : kDocumentEventFunction) + "(" + arguments + ");",
                       [answer, label](std::optional<boost::json::value>, std::optional<Error> error) {
                           if (!error) return;
                           log::system(log::format(answer ? "Could not deliver the result for %@: %@"
                                                          : "Could not fire the document event %@: %@",
                                                   {label, error->localizedDescription()}));
                       });
}

void WebEngine::setFactory(Factory f) { factory() = std::move(f); }

std::unique_ptr<WebEngine> WebEngine::make(WebView& view) {
    if (factory())
        if (auto engine = factory()(view)) return engine;
    // Also reached when the factory returns null.
    return std::make_unique<HeadlessEngine>(view);
}

} // namespace platform::web
