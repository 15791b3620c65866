#include "platform/gtk/ClipboardText.hpp"

#include "platform/glib/Ownership.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace platform::gtk {
namespace {

constexpr gsize kChunkBytes = 64 * 1024;
// Below GDK's X11 increment size (256 KiB less a little), so a converted
// legacy target is one property write and never waits for the other program.
constexpr gsize kMaxConvertedBytes = 128 * 1024;
// Transfers of one copy under way at once. GDK cannot call off a transfer
// whose reader stopped taking increments, and each one keeps up to about
// 300 KiB buffered, so readers that stall cannot make the app grow.
constexpr unsigned kMaxTransfers = 8;

struct LvClipboardText {
    GdkContentProvider parent;
    GBytes* text;
    unsigned transfers;  // under way
};
struct LvClipboardTextClass {
    GdkContentProviderClass parent;
};

gpointer parentClass = nullptr;

constexpr const char* kMimeTypes[] = {"text/plain;charset=utf-8", "text/plain"};

// One transfer to one stream: the task (its source object, the provider,
// counts the transfers under way), the stream, held until it is closed, the
// text and how far it got.
struct Transfer {
    glib::Ref<GTask> task;
    glib::Ref<GOutputStream> stream;
    glib::Ref<GBytes> text;
    gsize offset = 0;
};

// The end of a transfer, which goes with it; `error` (given to the task) or none.
void finish(Transfer* transfer, GError* error) {
    const std::unique_ptr<Transfer> done(transfer);
    GTask* task = done->task.get();
    reinterpret_cast<LvClipboardText*>(g_task_get_source_object(task))->transfers--;
    if (error) g_task_return_error(task, error);
    else g_task_return_boolean(task, TRUE);
}

void onClosed(GObject* stream, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    g_output_stream_close_finish(G_OUTPUT_STREAM(stream), result, &error);
    finish(static_cast<Transfer*>(data), error);
}

void writeNext(Transfer* transfer);

// GDK's X11 stream completes a waiting write from inside its flush, before
// it forgets that write; the next write or the close started right there
// would find it still pending (an assertion ends the app). From an idle
// callback instead.
void writeNextSoon(Transfer* transfer) {
    g_idle_add_full(
        g_task_get_priority(transfer->task.get()),
        [](gpointer data) -> gboolean {
            writeNext(static_cast<Transfer*>(data));
            return G_SOURCE_REMOVE;
        },
        transfer, nullptr);
}

void onWritten(GObject* stream, GAsyncResult* result, gpointer data) {
    auto* transfer = static_cast<Transfer*>(data);
    GError* error = nullptr;
    const gssize written = g_output_stream_write_finish(G_OUTPUT_STREAM(stream), result, &error);
    if (written < 0) return finish(transfer, error);
    transfer->offset += static_cast<gsize>(written);
    writeNextSoon(transfer);
}

void writeNext(Transfer* transfer) {
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(transfer->text.get(), &size));
    const int priority = g_task_get_priority(transfer->task.get());
    GCancellable* cancellable = g_task_get_cancellable(transfer->task.get());
    if (transfer->offset >= size) {
        // Closed here, asynchronously: left to the last unref, the close
        // would flush synchronously on the main thread.
        g_output_stream_close_async(transfer->stream.get(), priority, cancellable, onClosed, transfer);
        return;
    }
    const gsize length = std::min(kChunkBytes, size - transfer->offset);
    g_output_stream_write_async(transfer->stream.get(), bytes + transfer->offset, length, priority, cancellable,
                                onWritten, transfer);
}

GdkContentFormats* refFormats(GdkContentProvider*) {
    GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
    gdk_content_formats_builder_add_gtype(builder, G_TYPE_STRING);
    for (const char* mime : kMimeTypes) gdk_content_formats_builder_add_mime_type(builder, mime);
    return gdk_content_formats_builder_free_to_formats(builder);
}

void writeMimeTypeAsync(GdkContentProvider* provider, const char* mimeType, GOutputStream* stream, int priority,
                        GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    auto* self = reinterpret_cast<LvClipboardText*>(provider);
    auto task = glib::adopt(g_task_new(provider, cancellable, callback, data));
    g_task_set_priority(task.get(), priority);
    g_task_set_source_tag(task.get(), reinterpret_cast<gpointer>(writeMimeTypeAsync));
    const bool known = std::any_of(std::begin(kMimeTypes), std::end(kMimeTypes),
                                   [mimeType](const char* mime) { return std::strcmp(mime, mimeType) == 0; });
    if (!known) {
        g_task_return_new_error(task.get(), G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "Cannot provide contents as %s",
                                mimeType);
        return;
    }
    // GDK's converter for the legacy X11 targets is a filter stream over its own.
    if (G_IS_FILTER_OUTPUT_STREAM(stream) && g_bytes_get_size(self->text) > kMaxConvertedBytes) {
        g_task_return_new_error(task.get(), G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED,
                                "A text this large is only offered as UTF-8");
        return;
    }
    if (self->transfers >= kMaxTransfers) {
        g_task_return_new_error(task.get(), G_IO_ERROR, G_IO_ERROR_BUSY, "Too many pastes of this text under way");
        return;
    }
    self->transfers++;
    writeNext(new Transfer{std::move(task), glib::retain(stream), glib::retain(self->text)});
}

gboolean writeMimeTypeFinish(GdkContentProvider*, GAsyncResult* result, GError** error) {
    return g_task_propagate_boolean(G_TASK(result), error);
}

gboolean getValue(GdkContentProvider* provider, GValue* value, GError** error) {
    auto* self = reinterpret_cast<LvClipboardText*>(provider);
    if (G_VALUE_HOLDS(value, G_TYPE_STRING)) {
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(self->text, &size));
        g_value_take_string(value, g_strndup(bytes, size));
        return TRUE;
    }
    return static_cast<GdkContentProviderClass*>(parentClass)->get_value(provider, value, error);
}

void finalize(GObject* object) {
    g_bytes_unref(reinterpret_cast<LvClipboardText*>(object)->text);
    static_cast<GObjectClass*>(parentClass)->finalize(object);
}

void classInit(gpointer klass, gpointer) {
    parentClass = g_type_class_peek_parent(klass);
    static_cast<GObjectClass*>(klass)->finalize = finalize;
    auto* provider = static_cast<GdkContentProviderClass*>(klass);
    provider->ref_formats = refFormats;
    provider->write_mime_type_async = writeMimeTypeAsync;
    provider->write_mime_type_finish = writeMimeTypeFinish;
    provider->get_value = getValue;
}

void instanceInit(GTypeInstance* instance, gpointer) {
    auto* self = reinterpret_cast<LvClipboardText*>(instance);
    self->text = nullptr;
    self->transfers = 0;
}

GType clipboardTextType() {
    static const GType type = g_type_register_static_simple(
        GDK_TYPE_CONTENT_PROVIDER, "LvClipboardText", sizeof(LvClipboardTextClass), classInit, sizeof(LvClipboardText),
        instanceInit, GTypeFlags{});
    return type;
}

} // namespace

GdkContentProvider* newClipboardTextProvider(const std::string& text) {
    auto* provider = static_cast<LvClipboardText*>(g_object_new(clipboardTextType(), nullptr));
    provider->text = g_bytes_new(text.data(), text.size());
    return GDK_CONTENT_PROVIDER(provider);
}

} // namespace platform::gtk
