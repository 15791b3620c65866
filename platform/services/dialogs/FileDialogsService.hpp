#pragma once

#include "platform/services/dialogs/FileChooser.hpp"
#include "platform/shell/Plugin.hpp"

#include <cstddef>
#include <optional>

namespace platform::services {

// "FileDialogs": the desktop's file chooser. Each chosen item is answered
// as {path, name, base: "picked"} and is open to the file services under the
// "picked" base for the rest of the run (PickedItems.hpp); nothing else is.
//   openFile({multiple?, filters?, title?}) -> item, or [item] with multiple
//   openFolder({title?}) -> item
//   saveFile({suggestedName?, filters?, title?}) -> item (not made yet)
// A filter is {name, mimeTypes?: [text], patterns?: [text]}. A cancel
// answers null (an empty list with multiple). One dialog at a time.
class FileDialogsService : public loopview::Plugin {
public:
    static constexpr const char* className = "FileDialogs";
    static constexpr std::size_t kMaxFilters = 32;
    static constexpr std::size_t kMaxFilterEntries = 64;
    static constexpr std::size_t kMaxText = 256;

    const ActionTable& actions() const override;
    void onReset() override;

    void openFile(const loopview::Call& call);
    void openFolder(const loopview::Call& call);
    void saveFile(const loopview::Call& call);

private:
    // The options argument read into a request; nullopt when the call was rejected.
    std::optional<FileRequest> readRequest(const loopview::Call& call, FileRequest::Kind kind);
    void show(const loopview::Call& call, FileRequest request);
};

} // namespace platform::services
