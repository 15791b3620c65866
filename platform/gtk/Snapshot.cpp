/*
 * Draws the widget once more into a render node, lets its window's own renderer turn that into a
 * texture and saves the texture as a PNG. Each failing stage returns an error, and nullopt means
 * the file was written.
 */
#include "platform/gtk/Snapshot.hpp"

#include "platform/glib/Ownership.hpp"

namespace platform::gtk {

std::optional<Error> writeSnapshotPNG(GtkWidget* widget, const std::string& path) {
    const int width = gtk_widget_get_width(widget);
    const int height = gtk_widget_get_height(widget);
    GtkNative* native = gtk_widget_get_native(widget);
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    if (width <= 0 || height <= 0 || !renderer)
        return Error("loopview.snapshot", 1, "the window is not on screen");
    GskRenderNode* node = nullptr;
    {
        const auto paintable = glib::adopt(gtk_widget_paintable_new(widget));
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable.get(), GDK_SNAPSHOT(snapshot), width, height);
        // This consumes the snapshot; the node it returns is ours to release, or null when nothing
        // was drawn.
        node = gtk_snapshot_free_to_node(snapshot);
    }
    if (!node) return Error("loopview.snapshot", 2, "the window drew nothing");
    // The image takes the widget's logical size: 400 by 800 gives 400 by 800 pixels, whatever the
    // display's scale.
    graphene_rect_t bounds{{0, 0}, {static_cast<float>(width), static_cast<float>(height)}};
    const auto texture = glib::adopt(gsk_renderer_render_texture(renderer, node, &bounds));
    gsk_render_node_unref(node);
    const bool saved = texture && gdk_texture_save_to_png(texture.get(), path.c_str());
    if (!saved) return Error("loopview.snapshot", 3, "cannot write " + path);
    return std::nullopt;
}

} // namespace platform::gtk
