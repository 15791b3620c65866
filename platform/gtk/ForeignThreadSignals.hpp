#pragma once

namespace platform::gtk {

// Quirk: loading WebKitGTK starts a thread before main() (JavaScriptCore's
// memory scavenger) with no signal blocked. The headless host blocks its
// signals and reads them through a signalfd, but a SIGINT, SIGTERM, SIGUSR1
// or SIGUSR2 sent to the process may land on that thread and end the
// process. This installs a handler for them that, on whatever thread it
// runs, keeps the signal blocked there from then on and sends it to the
// process again, where the signalfd picks it up. Needed only for the
// headless host in a build linked with WebKitGTK; the GTK host takes the
// signals through GLib on any thread.
void routeHostSignalsToBlockedWatcher();

} // namespace platform::gtk
