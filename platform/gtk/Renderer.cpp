#include "platform/gtk/Renderer.hpp"

#include "platform/gtk/AbsoluteLayout.hpp"
#include "platform/gtk/Accessibility.hpp"
#include "platform/gtk/ButtonInput.hpp"
#include "platform/gtk/WebKitEngine.hpp"
#include "platform/shell/ApplicationMain.hpp"
#include "platform/shell/ShellAppDelegate.hpp"
#include "platform/shell/ShellViewController.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/TouchInput.hpp"
#include "platform/ui/Window.hpp"
#include "platform/web/WebView.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace platform::gtk {
namespace {

constexpr double kInvisibleAlpha = 0.01;  // below this a view takes no touches, as in the model

enum class Kind { Plain, Button, WebView };

Kind kindOf(const ui::View& view) {
    if (dynamic_cast<const web::WebView*>(&view)) return Kind::WebView;
    if (dynamic_cast<const ui::Button*>(&view)) return Kind::Button;
    return Kind::Plain;
}

// "xmark.circle.fill": a dark translucent disc with a white cross, drawn at
// whatever size the button has.
void drawCloseGlyph(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer) {
    const double size = std::min(width, height);
    const double cx = width / 2.0, cy = height / 2.0, r = size / 2.0;
    cairo_arc(cr, cx, cy, r * 0.93, 0, 2 * G_PI);
    cairo_set_source_rgba(cr, 20 / 255.0, 20 / 255.0, 24 / 255.0, 0.72);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, size * 0.022);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_stroke(cr);
    const double arm = r * 0.31;
    cairo_set_line_width(cr, size * 0.078);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, cx - arm, cy - arm);
    cairo_line_to(cr, cx + arm, cy + arm);
    cairo_move_to(cr, cx + arm, cy - arm);
    cairo_line_to(cr, cx - arm, cy + arm);
    cairo_stroke(cr);
}

GtkWidget* systemImageWidget(const std::string& name) {
    if (name != "xmark.circle.fill") return nullptr;
    GtkWidget* area = gtk_drawing_area_new();
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), drawCloseGlyph, nullptr, nullptr);
    return area;
}

constexpr ui::Size kSmallestDesktop{320, 240};

// The controller whose screen is in front: the top-most presented one below
// any alert (an alert is the card, AlertCard.hpp); null when that is the root.
std::shared_ptr<ui::ViewController> frontController(const std::shared_ptr<ui::Window>& window) {
    auto root = window ? window->rootViewController() : nullptr;
    auto top = root;
    while (top && top->presentedViewController() &&
           !std::dynamic_pointer_cast<ui::AlertController>(top->presentedViewController()))
        top = top->presentedViewController();
    return top == root ? nullptr : top;
}

// The shell's launch view, and the app's name for it.
std::shared_ptr<ui::View> launchView(std::string& appName) {
    auto delegate = shell::currentAppDelegate();
    auto controller = delegate ? delegate->viewController : nullptr;
    if (!controller) return nullptr;
    appName = controller->configuration().app.name;
    return controller->launchView();
}

} // namespace

struct Renderer::Entry {
    std::weak_ptr<ui::View> view;
    Kind kind = Kind::Plain;
    glib::Ref<GtkWidget> box;
    GtkWidget* picture = nullptr;  // buttons: child of box
    GtkWidget* proxy = nullptr;    // buttons: the keyboard's and screen readers' button, child of box
    std::string imagePath;

    ~Entry() {
        // The WebKitWebView belongs to its engine and may be shown again.
        for (GtkWidget* child = gtk_widget_get_first_child(box.get()); child;) {
            GtkWidget* next = gtk_widget_get_next_sibling(child);
            if (WEBKIT_IS_WEB_VIEW(child)) gtk_widget_unparent(child);
            child = next;
        }
        if (gtk_widget_get_parent(box.get())) gtk_widget_unparent(box.get());
    }
};

struct Renderer::Walk {
    std::vector<GtkWidget*> order;
    std::set<std::uint64_t> seen;
    double windowHeight = 0;
    double safeTop = 0;
    const ui::View* front = nullptr;  // views outside it take no keyboard focus (null: none such)
    bool inFront = true;
    GtkWidget* frontPage = nullptr;    // the front screen's first page
    GtkWidget* frontButton = nullptr;  // and its last button's keyboard proxy
};

Renderer::Renderer()
    : overlay_(glib::sink(gtk_overlay_new())), stage_(absoluteContainerNew()), player_([this] { sync(); }) {
    gtk_widget_set_name(overlay_.get(), "lv-root");
    gtk_widget_set_name(stage_, "lv-stage");
    gtk_overlay_set_child(GTK_OVERLAY(overlay_.get()), stage_);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_.get()), band_.widget());
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_.get()), alert_.widget());
    player_.install();
    ui::ModelObserver::setHook([this] { scheduleSync(); });
    absoluteWatchSize(stage_, onStageResized, this);
}

void Renderer::onStageResized(int width, int height, gpointer) {
    // Phone profiles refuse; their stage always has the device's size.
    ui::Device::resizeScreen({static_cast<double>(width), static_cast<double>(height)});
}

Renderer::~Renderer() {
    ui::ModelObserver::setHook({});
    player_.uninstall();
    while (g_source_remove_by_user_data(this)) {
    }
    entries_.clear();
    touch_.reset();
    overlay_.reset();
}

void Renderer::scheduleSync() {
    if (syncQueued_) return;
    syncQueued_ = true;
    // Before GTK's redraw (GDK_PRIORITY_REDRAW), so a change shows in the next frame.
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, onSyncIdle, this, nullptr);
}

gboolean Renderer::onSyncIdle(gpointer data) {
    auto* self = static_cast<Renderer*>(data);
    self->syncQueued_ = false;
    self->sync();
    return G_SOURCE_REMOVE;
}

GtkWidget* Renderer::widgetFor(std::uint64_t identifier) const {
    auto found = entries_.find(identifier);
    return found == entries_.end() ? nullptr : found->second->box.get();
}

ui::TouchInput* Renderer::touchInput() {
    auto window = ui::Application::shared().keyWindow();
    if (!window) return nullptr;
    if (!touch_ || touchWindow_.lock() != window) {
        touch_ = std::make_unique<ui::TouchInput>(window);
        touchWindow_ = window;
    }
    return touch_.get();
}

void Renderer::sync() {
    auto& application = ui::Application::shared();
    const ui::Size screen = ui::Device::profile().resizable ? kSmallestDesktop : ui::Device::screenSize();
    if (!(screen == stageSize_)) {
        stageSize_ = screen;
        // A phone's window is not resizable, so it takes this size: the
        // device's. A desktop window only may not get smaller than this, and
        // the screen follows the size it is given (onStageResized).
        gtk_widget_set_size_request(overlay_.get(), static_cast<int>(std::lround(screen.width)),
                                    static_cast<int>(std::lround(screen.height)));
    }
    band_.setHeight(application.isStatusBarHidden() ? 0 : application.statusBarFrame().height());

    auto window = application.keyWindow();
    Walk state;
    if (window) {
        state.windowHeight = window->bounds().height();
        state.safeTop = window->safeAreaInsets().top;
        auto front = frontController(window);
        state.front = front && front->isViewLoaded() ? front->view().get() : nullptr;
        state.inFront = !state.front;
        walk(window, {0, 0}, 1, false, true, state);
    }
    GtkWidget* previous = nullptr;
    for (GtkWidget* widget : state.order) {
        if (gtk_widget_get_parent(widget) != stage_ || gtk_widget_get_prev_sibling(widget) != previous)
            gtk_widget_insert_after(widget, stage_, previous);
        previous = widget;
    }
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (state.seen.count(it->first)) {
            ++it;
            continue;
        }
        styles_.remove(it->first);
        it = entries_.erase(it);
    }
    styles_.flush();
    syncAlert(window);
    frontPage_ = state.frontPage;
    frontButton_ = state.frontButton;
    // A screen that comes to the front takes the keyboard, on its page.
    const ui::View* front = state.front ? state.front : window.get();
    if (front != lastFront_) {
        lastFront_ = front;
        focusPending_ = true;
    }
    if (focusPending_ && !gtk_widget_get_visible(alert_.widget())) {
        GtkWidget* target = frontPage_ ? frontPage_ : frontButton_;
        if (target && gtk_widget_get_mapped(target) && gtk_widget_grab_focus(target)) focusPending_ = false;
    }
}

bool Renderer::moveFocus(GtkWidget* focus) {
    if (!focus || gtk_widget_get_visible(alert_.widget())) return false;
    // WebKit hands the focus, once the page has none left to give, to a
    // child of its own from which Tab never comes back: from there (and
    // from the button) the keyboard goes to the other of the two.
    GtkWidget* page = frontPage_;
    const bool leftThePage = page && focus != page && gtk_widget_is_ancestor(focus, page);
    if (leftThePage && frontButton_) return gtk_widget_grab_focus(frontButton_);
    if (focus == frontButton_ && page) return gtk_widget_grab_focus(page);
    return false;
}

Renderer::Entry& Renderer::entryFor(const std::shared_ptr<ui::View>& view) {
    auto& slot = entries_[view->identifier()];
    if (slot) return *slot;
    slot = std::make_unique<Entry>();
    slot->view = view;
    slot->kind = kindOf(*view);
    std::string appName;
    const bool isLaunchView = launchView(appName) == view;
    slot->box = glib::sink(absoluteContainerNew(isLaunchView ? GTK_ACCESSIBLE_ROLE_IMG : GTK_ACCESSIBLE_ROLE_GROUP));
    if (isLaunchView)
        gtk_accessible_update_property(GTK_ACCESSIBLE(slot->box.get()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       (appName + " is starting").c_str(), -1);
    gtk_widget_set_name(slot->box.get(), widgetNameFor(view->identifier()).c_str());
    gtk_widget_add_css_class(slot->box.get(), "lv-view");
    gtk_widget_add_css_class(slot->box.get(), (std::string("lv-kind-") + view->kindName()).c_str());
    if (slot->kind == Kind::Button) {
        attachTouchInput(slot->box.get(), stage_, [this] { return touchInput(); });
        auto button = std::static_pointer_cast<ui::Button>(view);
        slot->proxy = accessibleButtonNew(accessibleNameFor(*button), [weak = std::weak_ptr<ui::Button>(button)] {
            if (auto strong = weak.lock()) strong->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        });
        absoluteFill(slot->box.get(), slot->proxy);
    }
    return *slot;
}

void Renderer::walk(const std::shared_ptr<ui::View>& view, ui::Point origin, double alpha, bool hidden,
                    bool interactive, Walk& state) {
    const ui::Rect frame = player_.frame(*view).value_or(view->frame());
    const double offset = player_.offsetY(*view, state.windowHeight);
    const ui::Rect inWindow =
        dynamic_cast<ui::Window*>(view.get())
            ? ui::Rect{{0, 0}, frame.size}
            : ui::Rect::make(origin.x + frame.minX(), origin.y + frame.minY() + offset, frame.width(), frame.height());
    alpha *= std::clamp(player_.alpha(*view).value_or(view->alpha()), 0.0, 1.0);
    hidden = hidden || view->isHidden();
    interactive = interactive && view->isUserInteractionEnabled();

    Entry& entry = entryFor(view);
    const bool wasInFront = state.inFront;
    if (view.get() == state.front) state.inFront = true;
    // The keyboard stays on the screen in front (and off what is hidden).
    gtk_widget_set_can_focus(entry.box.get(), state.inFront && !hidden && interactive);
    state.seen.insert(view->identifier());
    state.order.push_back(entry.box.get());
    absolutePlace(stage_, entry.box.get(), inWindow);
    gtk_widget_set_opacity(entry.box.get(), alpha);
    gtk_widget_set_visible(entry.box.get(), !hidden);
    styles_.set(view->identifier(), cssRuleFor(*view));

    const bool touchable = !hidden && alpha >= kInvisibleAlpha;
    switch (entry.kind) {
    case Kind::WebView: {
        auto& webView = static_cast<web::WebView&>(*view);
        gtk_widget_set_can_target(entry.box.get(), touchable);
        if (GtkWidget* page = WebKitEngine::widgetFor(webView)) {
            if (state.inFront && !hidden && !state.frontPage) state.frontPage = page;
            const auto behaviour = webView.scrollView().contentInsetAdjustmentBehavior;
            const double inset = behaviour == web::ContentInsetAdjustmentBehavior::Never
                                     ? 0
                                     : std::clamp(state.safeTop - inWindow.minY(), 0.0, inWindow.height());
            if (inset > 0) absolutePlace(entry.box.get(), page, ui::Rect::make(0, inset, inWindow.width(), inWindow.height() - inset));
            else absoluteFill(entry.box.get(), page);
        }
        break;
    }
    case Kind::Button: {
        auto& button = static_cast<ui::Button&>(*view);
        gtk_widget_set_can_target(entry.box.get(), touchable && interactive);
        if (state.inFront && touchable && interactive) state.frontButton = entry.proxy;
        auto image = button.imageForState(ui::ControlStates::Normal);
        const std::string path = !image ? std::string() : image->isSystemImage() ? "system:" + image->name() : image->path();
        if (path != entry.imagePath) {
            entry.imagePath = path;
            if (entry.picture) gtk_box_remove(GTK_BOX(entry.box.get()), entry.picture);
            entry.picture = nullptr;
            if (image && image->isSystemImage()) {
                entry.picture = systemImageWidget(image->name());
            } else if (!path.empty()) {
                // A GtkImage, not a GtkPicture: only icons take -gtk-icon-shadow.
                entry.picture = gtk_image_new_from_file(path.c_str());
            }
            if (entry.picture) {
                gtk_widget_set_can_target(entry.picture, FALSE);
                absoluteFill(entry.box.get(), entry.picture);
            }
            // Over the picture, so that its focus ring shows.
            if (entry.proxy) gtk_widget_insert_before(entry.proxy, entry.box.get(), nullptr);
        }
        if (entry.picture && GTK_IS_IMAGE(entry.picture))
            gtk_image_set_pixel_size(GTK_IMAGE(entry.picture),
                                     static_cast<int>(std::lround(std::min(inWindow.width(), inWindow.height()))));
        // The image's own shadow reaches past the rounded corners.
        gtk_widget_set_overflow(entry.box.get(), shadowFollowsImage(button) ? GTK_OVERFLOW_VISIBLE : GTK_OVERFLOW_HIDDEN);
        break;
    }
    case Kind::Plain: gtk_widget_set_can_target(entry.box.get(), FALSE); break;
    }

    for (const auto& subview : view->subviews())
        walk(subview, inWindow.origin, alpha, hidden, interactive, state);
    state.inFront = wasInFront;
}

bool Renderer::activateFrontCloseButton() {
    auto front = frontController(ui::Application::shared().keyWindow());
    // A screen on its way out has been closed already.
    if (!front || !front->isViewLoaded() || front->isBeingDismissed()) return false;
    // The front-most button of that screen: the last one in drawing order.
    std::shared_ptr<ui::Button> found;
    std::function<void(const std::shared_ptr<ui::View>&)> visit = [&](const std::shared_ptr<ui::View>& view) {
        if (view->isHidden() || !view->isUserInteractionEnabled()) return;
        if (auto button = std::dynamic_pointer_cast<ui::Button>(view)) found = button;
        for (const auto& subview : view->subviews()) visit(subview);
    };
    visit(front->view());
    if (!found) return false;
    found->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    return true;
}

void Renderer::syncAlert(const std::shared_ptr<ui::Window>& window) {
    std::shared_ptr<ui::ViewController> top = window ? window->rootViewController() : nullptr;
    for (auto c = top; c; c = c->presentedViewController()) top = c;
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(top);
    // While a card is up the keyboard stays on it.
    gtk_widget_set_can_focus(stage_, !alert);
    if (!alert) {
        alert_.hide();
        return;
    }
    const double opacity = alert->isViewLoaded() ? player_.alpha(*alert->view()).value_or(1) : 1;
    alert_.show(alert, opacity);
}

} // namespace platform::gtk
