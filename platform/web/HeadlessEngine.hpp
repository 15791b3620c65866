#pragma once

#include "platform/web/WebEngine.hpp"

#include <memory>

namespace platform::web {

// Loads http: addresses with a real GET (on a worker thread; results come back
// on the main queue), about:blank and HTML strings; has no script engine, so
// evaluations complete with an error saying so.
class HeadlessEngine : public WebEngine {
public:
    explicit HeadlessEngine(WebView& view);
    ~HeadlessEngine() override;

    void loadRequest(const URLRequest& request) override;
    void loadHTMLString(const std::string& html, const std::optional<Url>& baseURL) override;
    void evaluateJavaScript(const std::string& script, EvaluationCompletion completion) override;
    void stopLoading() override;
    void setFailsOnHttpErrors(bool fails) override;
    void addUserScriptAtDocumentStart(const std::string&) override {}
    void addScriptMessageHandler(const std::string&) override {}
    const char* engineName() const override { return "headless"; }

    // Status and body of the last finished http: load (tests, diagnostics).
    int lastStatus() const;
    std::string lastBody() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace platform::web
