#include "platform/web/WebEngine.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/web/HeadlessEngine.hpp"

namespace platform::web {
namespace {

WebEngine::Factory& factory() {
    static WebEngine::Factory f;
    return f;
}

} // namespace

void WebEngine::sendScriptAnswer(const std::string& callbackId, const std::string& arguments) {
    evaluateJavaScript(std::string(kScriptAnswerFunction) + "(" + arguments + ");",
                       [callbackId](std::optional<boost::json::value>, std::optional<Error> error) {
                           if (error)
                               log::system(log::format("Could not deliver the result for %@: %@",
                                                       {callbackId, error->localizedDescription()}));
                       });
}

void WebEngine::setFactory(Factory f) { factory() = std::move(f); }

std::unique_ptr<WebEngine> WebEngine::make(WebView& view) {
    if (factory())
        if (auto engine = factory()(view)) return engine;
    return std::make_unique<HeadlessEngine>(view);
}

} // namespace platform::web
