#include "designtool/atspi/AtspiAccessibility.h"

#include <atspi/atspi.h>
// After atspi.h, which brings the GLib and D-Bus types it needs.
#include <atspi/atspi-gmain.h>

#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "core/Diagnostics.h"
#include "designtool/atspi/AtspiErrors.h"

namespace kalbex {

namespace {

// The walk's roles and their AT-SPI counterparts; a role not listed reads as "AXUnknown".
struct RoleRow {
    AtspiRole role;
    std::string_view name;
};
constexpr std::array<RoleRow, 32> roleRows = {{
    {ATSPI_ROLE_PUSH_BUTTON, "AXButton"},
    {ATSPI_ROLE_TOGGLE_BUTTON, "AXButton"},  // a pressed-or-not button is still a button to the walk
    {ATSPI_ROLE_COMBO_BOX, "AXPopUpButton"},
    {ATSPI_ROLE_ENTRY, "AXTextField"},  // an HTML input in Chromium
    {ATSPI_ROLE_TEXT, "AXTextField"},   // a single-line field of Qt and GTK
    {ATSPI_ROLE_PASSWORD_TEXT, "AXTextField"},
    {ATSPI_ROLE_SPIN_BUTTON, "AXIncrementor"},  // number fields with steppers, such as the rotation
    {ATSPI_ROLE_PANEL, "AXGroup"},              // a generic container (a div in Chromium)
    {ATSPI_ROLE_SECTION, "AXGroup"},
    {ATSPI_ROLE_GROUPING, "AXGroup"},
    {ATSPI_ROLE_FILLER, "AXGroup"},
    {ATSPI_ROLE_CANVAS, "AXGroup"},
    {ATSPI_ROLE_TOOL_BAR, "AXToolbar"},
    {ATSPI_ROLE_CHECK_BOX, "AXCheckBox"},
    {ATSPI_ROLE_SLIDER, "AXSlider"},
    {ATSPI_ROLE_LINK, "AXLink"},
    {ATSPI_ROLE_RADIO_BUTTON, "AXRadioButton"},  // AT-SPI has no radio group role; groups read as AXGroup
    {ATSPI_ROLE_DIALOG, "AXDialog"},
    {ATSPI_ROLE_ALERT, "AXDialog"},
    {ATSPI_ROLE_FILE_CHOOSER, "AXDialog"},
    {ATSPI_ROLE_MENU, "AXMenu"},
    {ATSPI_ROLE_POPUP_MENU, "AXMenu"},
    {ATSPI_ROLE_MENU_BAR, "AXMenuBar"},
    {ATSPI_ROLE_MENU_ITEM, "AXMenuItem"},
    {ATSPI_ROLE_CHECK_MENU_ITEM, "AXMenuItem"},
    {ATSPI_ROLE_RADIO_MENU_ITEM, "AXMenuItem"},
    {ATSPI_ROLE_TREE, "AXOutline"},  // lists and tables are not descended into: layers, rows
    {ATSPI_ROLE_TREE_TABLE, "AXOutline"},
    {ATSPI_ROLE_TABLE, "AXTable"},
    {ATSPI_ROLE_TABLE_ROW, "AXRow"},
    {ATSPI_ROLE_LABEL, "AXStaticText"},
    {ATSPI_ROLE_STATIC, "AXStaticText"},
}};

std::string_view roleName(AtspiRole role) {
    if (role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW) {
        return "AXWindow";
    }
    for (const RoleRow& row : roleRows) {
        if (row.role == role) {
            return row.name;
        }
    }
    return "AXUnknown";
}

// The element a menu bar is looked for under: the application's windows and their first levels.
constexpr int menuBarDepth = 3;

AccessibilityError failed(AtspiFailureKind kind, const char* message = "") {
    return {accessibilityErrorCode({kind, message ? message : ""})};
}

// libatspi's error domain and codes, which its public headers leave out.
constexpr const char* atspiErrorDomain = "atspi_error";
constexpr int applicationGoneCode = 0;
constexpr int syntaxCode = 2;
constexpr int noInterfaceCode = 3;

// Takes a GError a call left and answers the walk's error for it.
AccessibilityError failedWith(GError*& error) {
    AtspiFailureKind kind = AtspiFailureKind::ipc;
    if (error->domain == g_quark_from_static_string(atspiErrorDomain)) {
        if (error->code == applicationGoneCode) {
            kind = AtspiFailureKind::applicationGone;
        } else if (error->code == noInterfaceCode) {
            kind = AtspiFailureKind::noInterface;
        } else if (error->code == syntaxCode) {
            kind = AtspiFailureKind::badReply;
        }
    }
    AccessibilityError result = failed(kind, error->message);
    g_clear_error(&error);
    return result;
}

template <typename T>
struct GObjectRef {
    T* object = nullptr;
    explicit GObjectRef(T* o = nullptr) : object(o) {}
    ~GObjectRef() {
        if (object) {
            g_object_unref(object);
        }
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    explicit operator bool() const { return object != nullptr; }
};

std::string numberText(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace

struct AtspiAccessibility::Shared {
    std::mutex mutex;
    std::vector<ScreenPlacement> screens;  // guarded by mutex
    std::optional<std::thread::id> readingThread;
    bool started = false;
    bool available = false;
    GMainContext* context = nullptr;

    // Connects to the bus on first use; whether there is one.
    bool start() {
        checkThread();
        if (!started) {
            started = true;
            // libatspi hooks its connection to a main context; a context of this thread's own keeps it
            // off the GUI thread, whose loop runs the default one.
            available = atspi_init() <= 1 && atspi_get_a11y_bus() != nullptr;
            if (available) {
                context = g_main_context_new();
                atspi_set_main_context(context);
            }
        }
        return available;
    }

    void checkThread() {
        if (!readingThread) {
            readingThread = std::this_thread::get_id();
        } else if (*readingThread != std::this_thread::get_id()) {
            diagnoseAndAbort("AT-SPI called from a second thread");
        }
    }

    // libatspi hooks the direct connection it opens to an application to the default main context,
    // which the GUI thread runs: the GUI thread would then take the answers meant for this one,
    // which sees them only when its own wait times out. The connection is moved to this thread's
    // context as soon as it exists.
    void keepOnReadingThread(AtspiAccessible* accessible) {
        AtspiApplication* app = accessible->parent.app;
        if (context && app && app->bus) {
            atspi_dbus_connection_setup_with_g_main(app->bus, context);
        }
    }

    // Accessibility coordinates of a rectangle of physical X pixels.
    std::optional<Rect> toAccessibility(const AtspiRect& r) {
        std::vector<ScreenPlacement> copy;
        {
            std::lock_guard lock(mutex);
            copy = screens;
        }
        if (copy.empty()) {
            return std::nullopt;
        }
        QtCoordinates coordinates(std::move(copy));
        const double top = coordinates.screens().front().geometry.height();
        Point a = coordinates.fromPhysical(QPoint(r.x, r.y));
        Point b = coordinates.fromPhysical(QPoint(r.x + r.width, r.y + r.height));
        return Rect(a.x, top - a.y, b.x - a.x, a.y - b.y);
    }
};

namespace {

class AtspiElement final : public AccessibilityElement {
  public:
    AtspiElement(AtspiAccessible* accessible, std::shared_ptr<AtspiAccessibility::Shared> shared,
                 bool application)
        : accessible_(accessible), shared_(std::move(shared)), application_(application) {}
    ~AtspiElement() override {
        shared_->checkThread();
        g_object_unref(accessible_);
    }

    AccessibilityValue copyAttributeValue(std::string_view attribute) override;
    void setMessagingTimeout(double seconds) override {
        shared_->checkThread();
        // One timeout for every request; an application that just started gets no longer grace.
        atspi_set_timeout(static_cast<gint>(seconds * 1000 + 0.5), -1);
    }
    bool isEqual(const AccessibilityElement& other) const override {
        auto* o = dynamic_cast<const AtspiElement*>(&other);
        if (!o) {
            return false;
        }
        const AtspiObject& a = accessible_->parent;
        const AtspiObject& b = o->accessible_->parent;
        return a.app && b.app && a.app->bus_name && b.app->bus_name && a.path && b.path &&
               std::string_view(a.app->bus_name) == b.app->bus_name && std::string_view(a.path) == b.path;
    }

  private:
    AccessibilityElementRef wrap(AtspiAccessible* accessible, bool application = false) const {
        return std::make_shared<AtspiElement>(accessible, shared_, application);
    }
    AccessibilityValue children();
    AccessibilityValue value();
    AccessibilityValue extents(bool position);
    AccessibilityValue classList();
    AccessibilityValue enabled();
    AccessibilityValue focusedWindow();
    AccessibilityValue menuBar();
    std::optional<AtspiAccessible*> findMenuBar(AtspiAccessible* element, int depth, GError*& error);

    AtspiAccessible* accessible_;
    std::shared_ptr<AtspiAccessibility::Shared> shared_;
    bool application_;
    // The size is read right after the position; one request answers both.
    std::optional<AtspiRect> pendingExtents_;
};

AccessibilityValue AtspiElement::copyAttributeValue(std::string_view attribute) {
    shared_->checkThread();
    shared_->keepOnReadingThread(accessible_);
    GError* error = nullptr;
    if (attribute != axattr::size) {
        pendingExtents_.reset();
    }
    if (attribute == axattr::role) {
        AtspiRole role = atspi_accessible_get_role(accessible_, &error);
        if (error) {
            return failedWith(error);
        }
        return std::string(roleName(role));
    }
    // Chromium and the toolkits put the label a control is announced by in the name; the walk's
    // description and title both mean that label.
    if (attribute == axattr::description || attribute == axattr::title) {
        gchar* name = atspi_accessible_get_name(accessible_, &error);
        if (error) {
            g_free(name);
            return failedWith(error);
        }
        if (!name) {
            return failed(AtspiFailureKind::emptyReply);
        }
        std::string text(name);
        g_free(name);
        return text;
    }
    if (attribute == axattr::value) {
        return value();
    }
    if (attribute == axattr::children) {
        return children();
    }
    if (attribute == axattr::enabled) {
        return enabled();
    }
    if (attribute == axattr::position) {
        return extents(true);
    }
    if (attribute == axattr::size) {
        return extents(false);
    }
    if (attribute == axattr::domClassList) {
        return classList();
    }
    if (attribute == axattr::focusedWindow && application_) {
        return focusedWindow();
    }
    if (attribute == axattr::menuBar && application_) {
        return menuBar();
    }
    return AccessibilityError{axerror::attributeUnsupported};
}

AccessibilityValue AtspiElement::children() {
    GError* error = nullptr;
    gint count = atspi_accessible_get_child_count(accessible_, &error);
    if (error) {
        return failedWith(error);
    }
    std::vector<AccessibilityElementRef> list;
    list.reserve(count > 0 ? count : 0);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible_, i, &error);
        if (error) {
            if (child) {
                g_object_unref(child);
            }
            return failedWith(error);
        }
        if (child) {
            list.push_back(wrap(child));
        }
    }
    return list;
}

// The text of a field (Text interface), else the number of a stepper or slider (Value interface).
AccessibilityValue AtspiElement::value() {
    GError* error = nullptr;
    if (GObjectRef<AtspiText> text(atspi_accessible_get_text_iface(accessible_)); text) {
        gchar* content = atspi_text_get_text(text.object, 0, -1, &error);
        if (error) {
            g_free(content);
            return failedWith(error);
        }
        std::string result = content ? content : "";
        g_free(content);
        return result;
    }
    if (GObjectRef<AtspiValue> number(atspi_accessible_get_value_iface(accessible_)); number) {
        double current = atspi_value_get_current_value(number.object, &error);
        if (error) {
            return failedWith(error);
        }
        return numberText(current);
    }
    return AccessibilityError{axerror::noValue};
}

AccessibilityValue AtspiElement::extents(bool position) {
    if (!position && pendingExtents_) {
        AtspiRect r = *std::exchange(pendingExtents_, std::nullopt);
        auto rect = shared_->toAccessibility(r);
        return rect ? AccessibilityValue(rect->size())
                    : AccessibilityValue(AccessibilityError{axerror::noValue});
    }
    GObjectRef<AtspiComponent> component(atspi_accessible_get_component_iface(accessible_));
    if (!component) {
        return AccessibilityError{axerror::attributeUnsupported};
    }
    GError* error = nullptr;
    AtspiRect* r = atspi_component_get_extents(component.object, ATSPI_COORD_TYPE_SCREEN, &error);
    if (error) {
        g_free(r);
        return failedWith(error);
    }
    if (!r) {
        return failed(AtspiFailureKind::emptyReply);
    }
    AtspiRect copy = *r;
    g_free(r);
    auto rect = shared_->toAccessibility(copy);
    if (!rect) {
        return AccessibilityError{axerror::noValue};
    }
    if (position) {
        pendingExtents_ = copy;
        return rect->origin();
    }
    return rect->size();
}

// The DOM classes Chromium puts in the "class" object attribute, split at white space.
AccessibilityValue AtspiElement::classList() {
    GError* error = nullptr;
    GHashTable* attributes = atspi_accessible_get_attributes(accessible_, &error);
    if (error) {
        if (attributes) {
            g_hash_table_unref(attributes);
        }
        return failedWith(error);
    }
    if (!attributes) {
        return failed(AtspiFailureKind::emptyReply);
    }
    auto* classes = static_cast<const char*>(g_hash_table_lookup(attributes, "class"));
    std::optional<std::vector<std::string>> list;
    if (classes) {
        list.emplace();
        std::istringstream words{std::string(classes)};
        for (std::string word; words >> word;) {
            list->push_back(word);
        }
    }
    g_hash_table_unref(attributes);
    if (!list) {
        return AccessibilityError{axerror::noValue};
    }
    return *list;
}

// libatspi answers an empty state set when the request fails; an element always has some state, so
// an empty set is asked about once more by a request that reports its error.
std::optional<AccessibilityError> statesFailed(AtspiAccessible* accessible, AtspiStateSet* states) {
    if (states) {
        GArray* list = atspi_state_set_get_states(states);
        const bool empty = !list || list->len == 0;
        if (list) {
            g_array_free(list, TRUE);
        }
        if (!empty) {
            return std::nullopt;
        }
    }
    GError* error = nullptr;
    atspi_accessible_get_role(accessible, &error);
    if (error) {
        return failedWith(error);
    }
    return std::nullopt;
}

AccessibilityValue AtspiElement::enabled() {
    GObjectRef<AtspiStateSet> states(atspi_accessible_get_state_set(accessible_));
    if (auto error = statesFailed(accessible_, states.object)) {
        return *error;
    }
    if (!states) {
        return failed(AtspiFailureKind::emptyReply);
    }
    return static_cast<bool>(atspi_state_set_contains(states.object, ATSPI_STATE_ENABLED));
}

// The window of the application that has the focus: its active top-level window.
AccessibilityValue AtspiElement::focusedWindow() {
    GError* error = nullptr;
    gint count = atspi_accessible_get_child_count(accessible_, &error);
    if (error) {
        return failedWith(error);
    }
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(accessible_, i, &error);
        if (error) {
            if (window) {
                g_object_unref(window);
            }
            return failedWith(error);
        }
        if (!window) {
            continue;
        }
        GObjectRef<AtspiStateSet> states(atspi_accessible_get_state_set(window));
        if (auto failure = statesFailed(window, states.object)) {
            g_object_unref(window);
            return *failure;
        }
        if (states && atspi_state_set_contains(states.object, ATSPI_STATE_ACTIVE)) {
            return wrap(window);
        }
        g_object_unref(window);
    }
    return AccessibilityError{axerror::noValue};
}

std::optional<AtspiAccessible*> AtspiElement::findMenuBar(AtspiAccessible* element, int depth,
                                                          GError*& error) {
    gint count = atspi_accessible_get_child_count(element, &error);
    if (error) {
        return std::nullopt;
    }
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(element, i, &error);
        if (error || !child) {
            if (child) {
                g_object_unref(child);
            }
            if (error) {
                return std::nullopt;
            }
            continue;
        }
        AtspiRole role = atspi_accessible_get_role(child, &error);
        if (error) {
            g_object_unref(child);
            return std::nullopt;
        }
        if (role == ATSPI_ROLE_MENU_BAR) {
            return child;
        }
        if (depth + 1 < menuBarDepth && role != ATSPI_ROLE_MENU && role != ATSPI_ROLE_POPUP_MENU) {
            auto found = findMenuBar(child, depth + 1, error);
            if (found || error) {
                g_object_unref(child);
                return found;
            }
        }
        g_object_unref(child);
    }
    return std::nullopt;
}

// AT-SPI has no menu bar attribute: the first menu bar in the application's windows.
AccessibilityValue AtspiElement::menuBar() {
    GError* error = nullptr;
    auto found = findMenuBar(accessible_, 0, error);
    if (error) {
        return failedWith(error);
    }
    if (!found) {
        return AccessibilityError{axerror::noValue};
    }
    return wrap(*found);
}

}  // namespace

AtspiAccessibility::AtspiAccessibility() : shared_(std::make_shared<Shared>()) {}

AtspiAccessibility::~AtspiAccessibility() = default;

void AtspiAccessibility::setScreens(std::vector<ScreenPlacement> screens) {
    std::lock_guard lock(shared_->mutex);
    shared_->screens = std::move(screens);
}

AccessibilityElementRef AtspiAccessibility::applicationElement(int processID) {
    Shared& shared = *shared_;
    if (!shared.start() || processID <= 0) {
        return nullptr;
    }
    // Finding the application asks the registry and each application for its process id.
    atspi_set_timeout(200, -1);
    GObjectRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) {
        return nullptr;
    }
    GError* error = nullptr;
    gint count = atspi_accessible_get_child_count(desktop.object, &error);
    if (error) {
        g_clear_error(&error);
        return nullptr;
    }
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop.object, i, &error);
        if (error || !app) {
            g_clear_error(&error);
            if (app) {
                g_object_unref(app);
            }
            continue;
        }
        guint pid = atspi_accessible_get_process_id(app, &error);
        if (!error && pid == static_cast<guint>(processID)) {
            // What an earlier read left in libatspi's cache is asked anew. (Narrowing the cache mask
            // instead would make libatspi ask for states from inside its own dispatch, which
            // deadlocks.)
            atspi_accessible_clear_cache(app);
            // The first request to an application sets up its side of the conversation and can take
            // longer than the read's messaging timeout allows; it is made here, under the lookup's.
            atspi_accessible_get_child_count(app, &error);
            g_clear_error(&error);
            shared.keepOnReadingThread(app);
            return std::make_shared<AtspiElement>(app, shared_, true);
        }
        g_clear_error(&error);
        g_object_unref(app);
    }
    return nullptr;
}

std::vector<AccessibleApplication> AtspiAccessibility::applications() {
    std::vector<AccessibleApplication> result;
    Shared& shared = *shared_;
    if (!shared.start()) {
        return result;
    }
    // An application that does not answer costs at most a tenth of a second; the whole listing, which
    // the pass waits for, three times that.
    atspi_set_timeout(100, -1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    GObjectRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) {
        return result;
    }
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop.object, &error);
    if (error) {
        g_clear_error(&error);
        return result;
    }
    for (gint i = 0; i < count && std::chrono::steady_clock::now() < deadline; ++i) {
        GObjectRef<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.object, i, &error));
        if (error || !app) {
            g_clear_error(&error);
            continue;
        }
        // Frames and their states change with every window switch: nothing from an earlier look.
        atspi_accessible_clear_cache(app.object);
        shared.keepOnReadingThread(app.object);
        AccessibleApplication listed;
        listed.processID = static_cast<int>(atspi_accessible_get_process_id(app.object, &error));
        g_clear_error(&error);
        gchar* name = atspi_accessible_get_name(app.object, &error);
        g_clear_error(&error);
        listed.name = name ? name : "";
        g_free(name);
        const gint frames = atspi_accessible_get_child_count(app.object, &error);
        g_clear_error(&error);
        for (gint f = 0; f < frames && std::chrono::steady_clock::now() < deadline; ++f) {
            GObjectRef<AtspiAccessible> frame(atspi_accessible_get_child_at_index(app.object, f, &error));
            if (error || !frame) {
                g_clear_error(&error);
                continue;
            }
            AccessibleFrame entry;
            gchar* title = atspi_accessible_get_name(frame.object, &error);
            g_clear_error(&error);
            entry.title = title ? title : "";
            g_free(title);
            GObjectRef<AtspiStateSet> states(atspi_accessible_get_state_set(frame.object));
            entry.active = states && atspi_state_set_contains(states.object, ATSPI_STATE_ACTIVE);
            listed.frames.push_back(std::move(entry));
        }
        // Our own windows are never the one in front of a pass.
        if (listed.processID > 0 && listed.processID != static_cast<int>(getpid())) {
            result.push_back(std::move(listed));
        }
    }
    return result;
}

}  // namespace kalbex
