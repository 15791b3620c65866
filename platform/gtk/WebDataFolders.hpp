#pragma once

#include <string>

namespace platform::gtk {

// Makes the web engine's data and cache folders (mode 0700, with their
// parents) before the engine needs them: its sandbox helper mounts them and
// ends the web process at once when one is missing. False after one line
// naming the folder and the reason, when one cannot be made (a Library
// folder that is a file, a read-only disk): the run then keeps what pages
// store in memory only. An empty path is no folder to make.
bool makeWebDataFolders(const std::string& dataDirectory, const std::string& cacheDirectory);

} // namespace platform::gtk
