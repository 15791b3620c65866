#pragma once

#include <gdk/gdk.h>

#include <string>

namespace platform::gtk {

// The clipboard's content for a text the app copies, in place of
// gdk_clipboard_set_text's. GDK's own text provider hands the text to
// another program through a converter stream that is written on a worker
// thread and then closed synchronously when the last reference goes; on X11
// that close waits, on the main thread, for the other program to take the
// previous increment of a large transfer (INCR, beyond about 256 KiB), which
// only the main loop can let through, and the app hangs. This one writes
// the text to the toolkit's stream from the main loop, 64 KiB at a time,
// each write started when the last one finished, and closes the stream
// asynchronously, so the main loop runs throughout.
//
// Offered as text/plain;charset=utf-8 and text/plain (UTF8_STRING and the
// MIME names on X11). The legacy X11 targets (STRING, TEXT, COMPOUND_TEXT)
// go through GDK's converter, which has the same flaw: they get texts of up
// to 128 KiB, which fit in one transfer; larger ones are refused (the other
// program asks again for UTF8_STRING, which every current one does first).
// At most 8 transfers of one copy run at once, further asks are refused:
// GDK cannot call off one whose reader stopped reading.
GdkContentProvider* newClipboardTextProvider(const std::string& text);

} // namespace platform::gtk
