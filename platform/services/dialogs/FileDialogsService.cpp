/*
 * Lets the page open the desktop's file dialogs and grants it what the user picks. Each action
 * reads its options through readRequest, which rejects a bad call itself, and then hands the
 * finished request to show. show passes it to the current FileChooser and answers the call from
 * the chooser's callback, adding every returned path to PickedItems on the way. The request's kind
 * travels along, because it decides both how a path is granted and what shape the answer takes.
 */
#include "platform/services/dialogs/FileDialogsService.hpp"

#include "platform/services/files/FileServicePlugin.hpp"
#include "platform/services/files/PickedItems.hpp"

#include <boost/json.hpp>

namespace platform::services {

namespace json = boost::json;

namespace {

// A short text: nullopt (with `why` set) for anything else.
std::optional<std::string> shortText(const json::value& value, const std::string& what, std::string& why) {
    // The limit counts bytes, not characters. A zero byte is refused because it would cut the text
    // short wherever it is used as a C string.
    if (!value.is_string() || value.get_string().size() > FileDialogsService::kMaxText ||
        value.get_string().find('\0') != json::string::npos) {
        why = what + " is no text of at most " + std::to_string(FileDialogsService::kMaxText) + " bytes.";
        return std::nullopt;
    }
    return std::string(value.get_string());
}

std::optional<std::vector<std::string>> shortTexts(const json::value* value, const std::string& what,
                                                   std::string& why) {
    std::vector<std::string> out;
    // Absent and null both mean an empty list, which is a success; nullopt is kept for errors,
    // with `why` filled in.
    if (!value || value->is_null()) return out;
    if (!value->is_array() || value->get_array().size() > FileDialogsService::kMaxFilterEntries) {
        why = what + " is no list of at most " + std::to_string(FileDialogsService::kMaxFilterEntries) + " texts.";
        return std::nullopt;
    }
    for (const auto& entry : value->get_array()) {
        auto text = shortText(entry, what + "'s entry", why);
        if (!text) return std::nullopt;
        out.push_back(std::move(*text));
    }
    return out;
}

std::optional<std::vector<FileFilter>> readFilters(const json::value* value, std::string& why) {
    std::vector<FileFilter> out;
    if (!value || value->is_null()) return out;
    if (!value->is_array() || value->get_array().size() > FileDialogsService::kMaxFilters) {
        why = "The filters are no list of at most " + std::to_string(FileDialogsService::kMaxFilters) + " filters.";
        return std::nullopt;
    }
    for (const auto& entry : value->get_array()) {
        // An entry that is no object gives a null pointer here, so it and an object without a name
        // share the one rejection below.
        const json::object* filter = entry.if_object();
        const json::value* name = filter ? filter->if_contains("name") : nullptr;
        if (!name) {
            why = "A filter is no {name, mimeTypes?, patterns?}.";
            return std::nullopt;
        }
        FileFilter made;
        auto text = shortText(*name, "A filter's name", why);
        if (!text) return std::nullopt;
        made.name = std::move(*text);
        // Both lists are read before either is checked, so when both are bad, `why` holds the
        // message about the patterns.
        auto mimeTypes = shortTexts(filter->if_contains("mimeTypes"), "A filter's mimeTypes", why);
        auto patterns = shortTexts(filter->if_contains("patterns"), "A filter's patterns", why);
        if (!mimeTypes || !patterns) return std::nullopt;
        // A filter with neither list could match no file, so it is refused instead of being shown
        // as an empty choice.
        if (mimeTypes->empty() && patterns->empty()) {
            why = "The filter \"" + made.name + "\" names no mimeTypes or patterns.";
            return std::nullopt;
        }
        made.mimeTypes = std::move(*mimeTypes);
        made.patterns = std::move(*patterns);
        out.push_back(std::move(made));
    }
    return out;
}

json::value itemOf(const std::string& path) {
    const auto slash = path.rfind('/');
    // For /home/a.txt the last slash is at 5, so the name starts at 6 and is a.txt. A path without
    // a slash would be its own name, though show passes on only paths that begin with one.
    return json::object{{"path", path}, {"name", path.substr(slash == std::string::npos ? 0 : slash + 1)},
                        {"base", kPickedBase}};
}

} // namespace

const loopview::Plugin::ActionTable& FileDialogsService::actions() const {
    static const ActionTable table = {
        action<FileDialogsService>("openFile", &FileDialogsService::openFile),
        action<FileDialogsService>("openFolder", &FileDialogsService::openFolder),
        action<FileDialogsService>("saveFile", &FileDialogsService::saveFile),
    };
    return table;
}

// A dialog opened by the page being reset must not answer into the next one, nor block that page's
// own first dialog.
void FileDialogsService::onReset() { FileChooser::current().cancel(); }

std::optional<FileRequest> FileDialogsService::readRequest(const loopview::Call& call, FileRequest::Kind kind) {
    const json::value* given = call.argument(0);
    // A call without an argument reads as an empty object, so each option takes its default. An
    // argument that is present but not an object is rejected.
    static const json::object none;
    const json::object* options = given ? given->if_object() : &none;
    if (!options) {
        call.reject("The options are no object.");
        return std::nullopt;
    }
    FileRequest request;
    request.kind = kind;
    std::string why;
    if (const json::value* title = options->if_contains("title"); title && !title->is_null()) {
        auto text = shortText(*title, "The title", why);
        // The comma form rejects the call first and then returns nullopt, which tells the action
        // that the answer has been given.
        if (!text) return call.reject(why), std::nullopt;
        request.title = std::move(*text);
    }
    if (kind == FileRequest::Kind::openFile) {
        if (const json::value* multiple = options->if_contains("multiple"); multiple && !multiple->is_null()) {
            if (!multiple->is_bool()) return call.reject("The multiple option is no boolean."), std::nullopt;
            // Only openFile can become openFiles. For the other kinds the multiple option is not
            // looked at, whatever its type.
            if (multiple->get_bool()) request.kind = FileRequest::Kind::openFiles;
        }
    }
    // Folder dialogs have no use for file types, so filters given to them are ignored and not even
    // checked.
    if (kind != FileRequest::Kind::openFolder) {
        auto filters = readFilters(options->if_contains("filters"), why);
        if (!filters) return call.reject(why), std::nullopt;
        request.filters = std::move(*filters);
    }
    if (kind == FileRequest::Kind::saveFile) {
        if (const json::value* name = options->if_contains("suggestedName"); name && !name->is_null()) {
            auto text = shortText(*name, "The suggested name", why);
            if (!text) return call.reject(why), std::nullopt;
            // The suggestion must stay a plain name within a folder: notes.txt passes, while
            // a/notes.txt would point into another folder and the two dot names stand for folders
            // themselves.
            if (text->find('/') != std::string::npos || *text == "." || *text == "..")
                return call.reject("The suggested name is no file name (no '/', not \".\" or \"..\")."), std::nullopt;
            request.suggestedName = std::move(*text);
        }
    }
    return request;
}

void FileDialogsService::openFile(const loopview::Call& call) {
    // Nothing is done on nullopt, since readRequest has already rejected the call.
    if (auto request = readRequest(call, FileRequest::Kind::openFile)) show(call, std::move(*request));
}

void FileDialogsService::openFolder(const loopview::Call& call) {
    if (auto request = readRequest(call, FileRequest::Kind::openFolder)) show(call, std::move(*request));
}

void FileDialogsService::saveFile(const loopview::Call& call) {
    if (auto request = readRequest(call, FileRequest::Kind::saveFile)) show(call, std::move(*request));
}

void FileDialogsService::show(const loopview::Call& call, FileRequest request) {
    // Copied out so that the callback can carry the kind alone, as it may run long after this
    // function's request is gone.
    const FileRequest::Kind kind = request.kind;
    std::weak_ptr<loopview::Plugin> weak = weak_from_this();
    // The call is captured by value to outlive this function. The callback may also run before
    // choose returns, as it does with the scripted chooser.
    const bool shown = FileChooser::current().choose(request, [weak, call, kind](std::vector<std::string> paths) {
        // With the plug-in gone, nothing is granted and nothing is answered.
        if (!weak.lock()) return;
        json::array items;
        for (const auto& path : paths) {
            if (path.empty() || path.front() != '/') continue;  // not a local file: nothing to grant
            // Granted before the answer goes out, so the page can use the path at once. Only a
            // folder dialog's pick is added as a folder.
            PickedItems::shared().add(path, kind == FileRequest::Kind::openFolder);
            items.push_back(itemOf(path));
        }
        // The page gets an array here even for one file or none, so a cancelled multiple choice
        // answers [] while the single kinds answer null.
        if (kind == FileRequest::Kind::openFiles) return call.resolve(std::move(items));
        if (items.empty()) return call.resolve(nullptr);
        call.resolve(std::move(items.front()));
    });
    // A refused request drops its callback, so this is the one answer the call gets.
    if (!shown) call.reject("A file dialog is already open.");
}

} // namespace platform::services
