#pragma once

#include <optional>
#include <string>

namespace app {

// What a packaged web folder held when it was staged: one line per regular
// file, "<relative path>\t<size>\t<modification time>", in name order. A
// rebuild that changes the content but not its version shows as a different
// manifest, so a launch can say why it keeps serving the older copy.
std::string manifestOfFolder(const std::string& folder);

// The stored manifest, or nullopt when there is none (content staged before
// manifests were kept) or it cannot be read.
std::optional<std::string> readManifest(const std::string& path);
// Written whole (a temporary file renamed over it); a failure leaves no
// manifest, which only turns the later comparison off.
void writeManifest(const std::string& path, const std::string& manifest);

} // namespace app
