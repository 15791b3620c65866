/*
 * Takes an image from a data URL or a file and puts it into the app's pictures folder under a free
 * name. The calling thread gathers the bytes, tells PNG from JPEG and checks the name; a job in a
 * bounded pool then decodes the image and writes it. Once the pool has taken the job, the call is
 * answered from there.
 */
#include "platform/services/photos/PhotosService.hpp"

#include "platform/services/TransferPool.hpp"
#include "platform/services/files/FileStore.hpp"
#include "platform/services/files/PathResolution.hpp"
#include "platform/services/photos/ImageCheck.hpp"

#include <glib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace platform::services {

// Goes by the leading bytes, not by a file name or a data URL's media type. Data shorter than a
// signature gives a shorter view, which cannot be equal, so empty input ends as nullopt.
std::optional<std::string> imageKind(std::string_view bytes) {
    if (bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return "png";
    if (bytes.size() > 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return "jpg";
    return std::nullopt;
}

namespace {
// For "data:image/png;base64,AAAA" the head is "data:image/png;base64" and "AAAA" is decoded. The
// media type is not looked at, as imageKind judges the bytes later. The length test keeps the
// subtraction from wrapping below zero.
std::optional<std::string> fromDataUrl(std::string_view url) {
    const auto comma = url.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::string_view head = url.substr(0, comma);
    if (head.size() < 7 || head.substr(head.size() - 7) != ";base64") return std::nullopt;
    return decodeBase64(url.substr(comma + 1));
}

// Local time to the second, without an extension. Two calls within one second get the same name,
// and save then numbers the later one.
std::string defaultName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "image-%Y%m%d-%H%M%S", &local);
    return text;
}

// 200 bytes leave room for the longest ending save adds, " (1000).png" with 11 bytes, under the
// 255 that common Linux file systems allow. Refusing a leading dot rules out hidden files as well
// as "." and "..".
bool plainName(const std::string& name) {
    return !name.empty() && name.size() <= 200 && name.find('/') == std::string::npos && name.front() != '.' &&
           showableName(name);
}
} // namespace

const loopview::Plugin::ActionTable& PhotosService::actions() const {
    static const ActionTable table = {action<PhotosService>("saveImage", &PhotosService::saveImage)};
    return table;
}

void PhotosService::saveImage(const loopview::Call& call) {
    const auto* first = call.argument(0);
    std::string bytes;
    std::size_t nameIndex = 1;
    if (first && first->is_string() && first->get_string().starts_with("data:")) {
        // Tested on the text, before memory is spent on decoding: base64 takes 4 characters for 3
        // bytes, and 100 more are allowed for the head. A limit of 3000 bytes would let 4100
        // characters through.
        if (first->get_string().size() > kMaxFileBytesPerCall / 3 * 4 + 100)
            return call.reject("The image is " + describeFileError(EFBIG) + ".");
        auto decoded = fromDataUrl(first->get_string());
        if (!decoded) return call.reject("The image must be a base64 data URL (data:image/png;base64,...).");
        bytes = std::move(*decoded);
    } else {
        auto at = readBasePath(call, 0, BaseUse::Read);
        if (!at) return;
        auto read = readFile(at->root.get(), at->path);
        if (!read) return rejectFile(call, at->label(), read.error());
        bytes = std::move(*read);
        // The base and the path take arguments 0 and 1, so the name moves up by one.
        nameIndex = 2;
    }
    auto kind = imageKind(bytes);
    if (!kind) return call.reject("The image is not PNG or JPEG data; nothing was saved.");
    auto name = call.text(nameIndex, "The name", defaultName());
    if (!name) return;
    if (!plainName(*name))
        return call.reject("The name must be a plain file name (no \"/\", not starting with \".\", no control or "
                               "text-direction characters).");

    std::string pictures = picturesFolder.value_or("");
    if (pictures.empty()) {
        // GLib gives null when the desktop has no such folder set, hence the fallback under the
        // home directory.
        const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
        pictures = desktop ? desktop : std::string(g_get_home_dir()) + "/Pictures";
    }
    const std::string folder = pictures + "/" + storageAppId(*this);
    // Decoding a large picture takes a while: off the main thread, as the save.
    auto self = std::static_pointer_cast<PhotosService>(shared_from_this());
    // Held by a shared pointer, so copying the job's closure copies a pointer and not the image.
    // `bytes` is moved from here on.
    auto job = std::make_shared<std::tuple<std::string, std::string, std::string>>(std::move(bytes), *kind, *name);
    // Static, so all instances share one queue: one picture runs, four wait, and a sixth is
    // refused.
    static TransferPool saves(kMaxRunning, kMaxWaiting);
    const bool taken = saves.submit([self, call, job, folder] {
        const auto& [data, extension, chosenName] = *job;
        if (auto decodes = checkImageDecodes(data, extension); !decodes)
            return call.reject("The image does not decode (" + decodes.error().localizedDescription() +
                                             "); nothing was saved.");
        self->save(call, folder, chosenName, extension, data);
    });
    if (!taken) call.reject(kBusy);
}

void PhotosService::save(const loopview::Call& call, const std::string& folder, const std::string& name,
                         const std::string& kind, const std::string& bytes) {
    if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) return rejectFile(call, folder, errno);
    // The work file is made and renamed relative to this handle, so both steps stay in the same
    // folder even if its path comes to mean another one meanwhile.
    FileDescriptor dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return rejectFile(call, folder, errno);
    sweepFolderOnce(folder, dir.get());

    // Written whole under a work name, then given the first free name.
    const std::string work = workName("photo", name);
    FileDescriptor out(::openat(dir.get(), work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out) return rejectFile(call, folder, errno);
    lockWorkItem(out.get());
    int error = writeAll(out.get(), bytes.data(), bytes.size());
    // Synced before the rename; otherwise a crash could leave a proper picture name on a file
    // whose data never reached the disk.
    if (!error && ::fsync(out.get()) != 0) error = errno;
    std::string chosen;
    // Tries "cat.png", then "cat (2).png", up to "cat (1000).png". A taken name moves on to the
    // next; another error ends the loop. Testing and claiming a name are one step, so a file made
    // by another program in between is not overwritten.
    for (int n = 1; !error && chosen.empty() && n <= 1000; ++n) {
        const std::string candidate = name + (n == 1 ? "" : " (" + std::to_string(n) + ")") + "." + kind;
        const int renamed = renameNoReplace(dir.get(), work, dir.get(), candidate);
        if (renamed == 0) chosen = candidate;
        else if (renamed != EEXIST) error = renamed;
    }
    out.reset();
    // All thousand names were taken.
    if (!error && chosen.empty()) error = EEXIST;
    if (error) {
        ::unlinkat(dir.get(), work.c_str(), 0);
        return rejectFile(call, folder + "/" + name, error);
    }
    call.resolve(boost::json::string(folder + "/" + chosen));
}

} // namespace platform::services
