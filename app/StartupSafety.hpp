#pragma once

#include "app/CommandLine.hpp"
#include "platform/foundation/Paths.hpp"

#include <string>
#include <vector>

namespace app {

// What a launch does first so that other users of the machine reach nothing
// of the app: its files are made private, and the web engine is kept from
// opening a remote inspector that anyone on the machine could connect to.

// Every file and folder the process and its web engine make from here on is
// the user's alone (umask 077). Before any thread exists.
void makeNewFilesPrivate();

// The variables that make the web engine open an unauthenticated remote
// inspector on TCP (WEBKIT_INSPECTOR_SERVER, WEBKIT_INSPECTOR_HTTP_SERVER)
// are removed from the environment, with one line, unless --inspect or
// --automation asks for remote inspection (WebKit's WebDriver server sets
// WEBKIT_INSPECTOR_SERVER for the app it starts). Returns the names removed.
// Before any thread exists: the environment is not safe to change later.
std::vector<std::string> removeRemoteInspectorVariables(const CommandLineOptions& options);

// The app's folders that may hold what it keeps for the user: the Library
// folder, the app's own data folder and its cache folder (those of the Files
// service), each once.
std::vector<std::string> privateFoldersOf(const platform::AppFolders& folders, const std::string& appId);

// Folders from an older build or a wider umask lose their group and other
// access, and what is in them with it (platform::tightenPrivateFolder); one
// line when anything changed, one for a folder that could not be changed.
void tightenPrivateFolders(const std::vector<std::string>& folders);

} // namespace app
