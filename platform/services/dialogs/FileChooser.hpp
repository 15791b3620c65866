#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::services {

// One entry of a chooser's type menu: files matching any of its MIME types
// or shell patterns ("*.png").
struct FileFilter {
    std::string name;
    std::vector<std::string> mimeTypes;
    std::vector<std::string> patterns;
    bool operator==(const FileFilter&) const = default;
};

struct FileRequest {
    enum class Kind { openFile, openFiles, openFolder, saveFile };
    Kind kind = Kind::openFile;
    std::string title;          // empty: the chooser's own
    std::vector<FileFilter> filters;
    std::string suggestedName;  // saveFile only
};

// The desktop's file chooser, as the FileDialogs plug-in sees it. The GTK
// host installs one that shows the desktop's dialog (through the file
// chooser portal where one runs); without it the scripted one below answers.
// Called on the main thread; `done` comes on it, once, with the chosen
// absolute paths (none: the user cancelled), unless cancel() came first.
class FileChooser {
public:
    using Done = std::function<void(std::vector<std::string> paths)>;
    virtual ~FileChooser() = default;

    // False when a dialog is already open (one at a time; `done` is dropped).
    virtual bool choose(const FileRequest& request, Done done) = 0;
    // Closes an open dialog without answering (its page is gone).
    virtual void cancel() = 0;

    // The one in use (the scripted one until a host installs another).
    static FileChooser& current();
    static void install(std::unique_ptr<FileChooser> chooser);
};

// Answers each request with the next scripted answer, at once; with none
// left, as a cancel. Keeps the requests it saw, for tests.
class ScriptedFileChooser : public FileChooser {
public:
    bool choose(const FileRequest& request, Done done) override;
    void cancel() override {}

    void script(std::vector<std::string> answer) { answers_.push_back(std::move(answer)); }
    const std::vector<FileRequest>& requests() const { return requests_; }

private:
    std::deque<std::vector<std::string>> answers_;
    std::vector<FileRequest> requests_;
};

} // namespace platform::services
