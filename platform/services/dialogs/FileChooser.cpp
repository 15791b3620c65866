/*
 * Keeps the one chooser in use in a function-local static, which starts as the scripted one and
 * can be replaced by install.
 */
#include "platform/services/dialogs/FileChooser.hpp"

namespace platform::services {

namespace {
std::unique_ptr<FileChooser>& installed() {
    static std::unique_ptr<FileChooser> chooser = std::make_unique<ScriptedFileChooser>();
    return chooser;
}
} // namespace

FileChooser& FileChooser::current() { return *installed(); }

void FileChooser::install(std::unique_ptr<FileChooser> chooser) {
    // Null brings back a fresh scripted chooser, so current has an object to return. The old
    // chooser is destroyed here, and references to it must not be kept.
    installed() = chooser ? std::move(chooser) : std::make_unique<ScriptedFileChooser>();
}

bool ScriptedFileChooser::choose(const FileRequest& request, Done done) {
    requests_.push_back(request);
    std::vector<std::string> answer;
    if (!answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.pop_front();
    }
    // Runs before choose returns, so a caller must be ready for its answer by then.
    done(std::move(answer));
    return true;
}

} // namespace platform::services
