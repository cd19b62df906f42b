/*
 * Runs FigmaAccessibilitySnapshot::read against a fake accessibility tree and a fake clock and
 * checks what ends up in the snapshot. SetUp builds a healthy window and menu bar under one
 * application; tests then swap children, attributes or answers and read again. The menu bar
 * supplies the interface scale and the window supplies the zoom, canvas, selected size and
 * excluded areas. The later tests cover the limits of the walk: element budget, depth, deadline,
 * hard errors and a second look that must agree with the first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FakeAccessibility.h"
#include "designtool/FigmaAccessibilitySnapshot.h"
#include "support/Printers.h"

namespace kalbex {
namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;
using testing::FakeAccessibility;
using testing::FakeClock;
using testing::FakeTree;
using testing::Node;

// The only process registered with the fake, so reading any other number, such as 7 below, finds
// no application.
constexpr int figmaProcess = 4242;

// A design tool window the way the tool lays it out: a toolbar with the zoom menu, the canvas, and a
// properties panel for one selected layer; a View menu with the interface scales.
class SnapshotRead : public ::testing::Test {
  protected:
    // Also called by hand between the cases of one test, so it must build new nodes and overwrite
    // both attributes of app, which lives on across those calls.
    void SetUp() override {
        zoomButton = tree.element("AXPopUpButton", "Zoom");
        zoomButton->set("AXValue", "100%"s).frame({1300, 8, 60, 32});
        toolbar = tree.element("AXToolbar", "", {zoomButton});
        toolbar->frame({0, 0, 1440, 48});
        canvas = tree.element("AXGroup");
        // The group has no description, so its class list and frame are what tell it apart from
        // the other groups.
        canvas->set("AXDOMClassList", std::vector<std::string>{"view", "gpu-view-content"})
            .frame({0, 48, 1200, 800});
        // This description is the sign that exactly one layer is selected; without it no selected
        // size may be reported.
        selection = tree.element("AXGroup", "Figma Design, 1 item selected");
        widthField = tree.element("AXTextField", "Width");
        widthField->set("AXValue", "120"s).frame({1220, 100, 80, 24});
        heightField = tree.element("AXTextField", "Height");
        heightField->set("AXValue", "80"s).frame({1320, 100, 80, 24});
        // Has no frame, so it adds nothing to the excluded areas, but its value decides whether
        // the selected size can be used.
        rotation = tree.element("AXIncrementor", "Rotation");
        rotation->set("AXValue", "0°"s);
        auto hairline = tree.element("AXButton", "Collapse");  // too thin to be a frame
        hairline->frame({1210, 48, 1, 800});
        panel = tree.element("AXGroup", "", {selection, widthField, heightField, rotation, hairline});
        window = tree.element("AXWindow", "", {toolbar, canvas, panel});

        app->set("AXFocusedWindow", window);
        // The disabled item is the scale in use, so this menu means 1.0 and the enabled 125% must
        // be passed over.
        app->set("AXMenuBar", menuBar({scaleItem("100%", false), scaleItem("125%", true)}));
        accessibility.applications[figmaProcess] = app;
    }

    // Window, toolbar, zoom button, canvas, panel and its five children.
    static constexpr int windowElements = 10;

    // With nullopt the item gets no AXEnabled attribute at all, which is different from being
    // enabled or disabled.
    Node scaleItem(std::string title, std::optional<bool> enabled) {
        auto item = tree.element("AXMenuItem");
        item->set("AXTitle", title);
        if (enabled) {
            item->set("AXEnabled", *enabled);
        }
        return item;
    }

    // Nests the items as menu bar, bar item, menu, item, submenu, item. The neighbouring Zoom
    // submenu is a decoy with a disabled 10%: a scan that didn't check the submenu's title would
    // return 0.1 in the cases that expect no scale.
    Node menuBar(std::vector<Node> scaleItems) {
        auto scales = tree.element("AXMenuItem", "", {tree.element("AXMenu", "", scaleItems)});
        scales->set("AXTitle", "Interface Scale"s);
        auto other = tree.element("AXMenuItem", "", {tree.element("AXMenu", "", {scaleItem("10%", false)})});
        other->set("AXTitle", "Zoom"s);
        auto viewMenu = tree.element("AXMenu", "", {other, scales});
        return tree.element("AXMenuBar", "", {tree.element("AXMenuBarItem", "", {viewMenu})});
    }

    // Replaces the whole child list, so callers must pass again the children they want to keep.
    void setChildren(const Node& node, const std::vector<Node>& children) {
        node->set("AXChildren", FakeTree::elements(children));
    }

    FigmaAccessibilitySnapshot read() {
        return FigmaAccessibilitySnapshot::read(accessibility, clock, figmaProcess);
    }

    // Must stay declared before app, whose initialiser calls tree.element, because members are
    // constructed in declaration order.
    FakeTree tree;
    FakeClock clock;
    FakeAccessibility accessibility;
    Node app = tree.element("AXApplication");
    Node window, toolbar, zoomButton, canvas, panel, selection, widthField, heightField, rotation;
};

TEST_F(SnapshotRead, ReadsEverythingFromAStableWindow) {
    auto snapshot = read();

    EXPECT_EQ(snapshot.zoom, 1.0);
    EXPECT_EQ(snapshot.interfaceScale, 1.0);
    EXPECT_EQ(snapshot.canvasBounds, Rect(0, 48, 1200, 800));
    EXPECT_EQ(snapshot.selectedSize, Size(120, 80));
    // Areas come in tree order, the toolbar before the zoom button inside it. The one-point-wide
    // button, the canvas and the frameless rotation control are missing on purpose.
    EXPECT_EQ(
        snapshot.excludedBounds,
        (std::vector<Rect>{{0, 0, 1440, 48}, {1300, 8, 60, 32}, {1220, 100, 80, 24}, {1320, 100, 80, 24}}));
    EXPECT_EQ(app->messagingTimeout, 0.02);
}

TEST_F(SnapshotRead, WithoutAFocusedWindowOnlyTheInterfaceScaleIsRead) {
    // The menu bar hangs from the application, not from the window, so the interface scale can
    // still be read.
    app->set("AXFocusedWindow", AccessibilityError{axerror::noValue});

    auto snapshot = read();

    // Comparing whole snapshots also proves that the other fields stay at their defaults.
    FigmaAccessibilitySnapshot onlyScale;
    onlyScale.interfaceScale = 1.0;
    EXPECT_EQ(snapshot, onlyScale);
    EXPECT_EQ(snapshot.canvasTransform(1000), std::nullopt);
}

TEST_F(SnapshotRead, AnUnknownProcessGivesAnEmptySnapshot) {
    EXPECT_EQ(FigmaAccessibilitySnapshot::read(accessibility, clock, 7), FigmaAccessibilitySnapshot{});
}

TEST_F(SnapshotRead, TheLastDisabledPercentageItemIsTheInterfaceScale) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::optional<bool>>> items;
        std::optional<double> expected;
    };
    // Items are taken in order and each disabled one with a readable percentage replaces the
    // result so far. With 50% and 150% both disabled the answer is 1.5, while a disabled "Reset"
    // after 80% changes nothing and leaves 0.8.
    const std::vector<Case> cases = {
        {"enabled items are ignored", {{"50%", true}, {"125%", false}, {"200%", true}}, 1.25},
        {"two disabled items: the later", {{"50%", false}, {"150%", false}}, 1.5},
        {"no boolean enabled state", {{"150%", std::nullopt}}, std::nullopt},
        {"unparseable title", {{"Larger", false}}, std::nullopt},
        {"unparseable after a match", {{"80%", false}, {"Reset", false}}, 0.8},
    };
    for (const auto& c : cases) {
        std::vector<Node> items;
        for (const auto& [title, enabled] : c.items) {
            items.push_back(scaleItem(title, enabled));
        }
        app->set("AXMenuBar", menuBar(items));
        EXPECT_EQ(read().interfaceScale, c.expected) << c.name;
    }
}

TEST_F(SnapshotRead, ZoomComesFromTheValueThenTheTitleThenTheDescription) {
    struct Control {
        std::string role;
        std::string description;
        AccessibilityValue value;
        std::string title;
    };
    struct Case {
        const char* name;
        std::vector<Control> controls;
        std::optional<double> expected;
    };
    const AccessibilityValue none = AccessibilityError{axerror::noValue};
    // Within one control the first text that parses wins: the value "Zoom" doesn't, so the title
    // "50%" gives 0.5. Across controls the last one that parses wins, so 100% followed by 200%
    // gives 2.0. The word zoom in the description matches in any letter case, but the role must be
    // that of a control.
    const std::vector<Case> cases = {
        {"value", {{"AXPopUpButton", "Zoom", "100%"s, ""}}, 1.0},
        {"title when the value is a word", {{"AXButton", "Zoom", "Zoom"s, "50%"}}, 0.5},
        {"title when the value is no text", {{"AXButton", "Zoom", true, "50%"}}, 0.5},
        {"description", {{"AXTextField", "25% ZOOM", none, ""}}, 0.25},
        {"nothing parseable", {{"AXButton", "Zoom in", none, ""}}, std::nullopt},
        {"not a zoom control role", {{"AXStaticText", "Zoom", "100%"s, ""}}, std::nullopt},
        {"later control replaces",
         {{"AXButton", "zoom", "100%"s, ""}, {"AXButton", "Zoom", "200%"s, ""}},
         2.0},
        {"later unparseable control keeps",
         {{"AXButton", "Zoom", "100%"s, ""}, {"AXButton", "Zoom in", none, "+"}},
         1.0},
    };
    for (const auto& c : cases) {
        std::vector<Node> controls;
        for (const auto& control : c.controls) {
            auto node = tree.element(control.role, control.description);
            node->set("AXValue", control.value).set("AXTitle", control.title);
            controls.push_back(node);
        }
        setChildren(toolbar, controls);
        EXPECT_EQ(read().zoom, c.expected) << c.name;
    }
}

TEST_F(SnapshotRead, SelectedSizeNeedsOneUnrotatedSelectedLayer) {
    struct Case {
        const char* name;
        bool singleSelection;
        std::optional<std::string> rotation;
        std::vector<std::string> widths;
        std::optional<Size> expected;
    };
    // The rotation must parse and equal zero; "-0°" passes because negative zero compares equal to
    // zero. Widths "120" then "64.5" give 64.5, whereas "1,5" doesn't parse and leaves 120. Zero,
    // negative and space-led widths are no use, and with nothing else there is no size.
    const std::vector<Case> cases = {
        {"upright single selection", true, "0°", {"120"}, Size{120, 80}},
        {"negative zero", true, "-0°", {"120"}, Size{120, 80}},
        {"rotated", true, "15°", {"120"}, std::nullopt},
        {"rotation unparseable", true, "0.0.0°", {"120"}, std::nullopt},
        {"no rotation control", true, std::nullopt, {"120"}, std::nullopt},
        {"no single selection", false, "0°", {"120"}, std::nullopt},
        {"later width replaces", true, "0°", {"120", "64.5"}, Size{64.5, 80}},
        {"unparseable width keeps the earlier", true, "0°", {"120", "1,5"}, Size{120, 80}},
        {"only unusable widths", true, "0°", {"0", "-3", " 12"}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The selection marker is added after the fields here but comes first in SetUp, so the
        // result can't depend on seeing it before the sizes. The height field is always the same,
        // hence 80 in each expected size.
        std::vector<Node> children{heightField};
        for (const auto& width : c.widths) {
            auto field = tree.element("AXTextField", "Width");
            field->set("AXValue", width);
            children.push_back(field);
        }
        if (c.singleSelection) {
            children.push_back(selection);
        }
        if (c.rotation) {
            auto control = tree.element("AXIncrementor", "Rotation");
            control->set("AXValue", *c.rotation);
            children.push_back(control);
        }
        setChildren(panel, children);
        EXPECT_EQ(read().selectedSize, c.expected) << c.name;
    }
}

TEST_F(SnapshotRead, ListsTablesRowsAndStaticTextsAreNotDescendedInto) {
    // The zoom button is the same working one each time and only its parent's role changes, so a
    // missing zoom means the walk didn't enter that parent.
    for (std::string role : {"AXOutline", "AXTable", "AXRow", "AXStaticText"}) {
        setChildren(toolbar, {tree.element(role, "", {zoomButton})});
        EXPECT_EQ(read().zoom, std::nullopt) << role;
    }
    // Counter-check: under a plain group the same button is found.
    setChildren(toolbar, {tree.element("AXGroup", "", {zoomButton})});
    EXPECT_EQ(read().zoom, 1.0);
}

// Anything that makes the walk unreliable drops the canvas bounds and only them.
TEST_F(SnapshotRead, AnUnstableOrIncompleteWalkDropsOnlyTheCanvas) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool canvasKept;
    };
    // Plain leaf groups without frames, so they use up the element budget but add no excluded
    // areas.
    auto fillers = [&](int count) {
        std::vector<Node> nodes;
        for (int i = 0; i < count; ++i) {
            nodes.push_back(tree.element("AXGroup"));
        }
        return nodes;
    };
    // Returns `depth` groups nested in one another, innermost included. Hung below the window,
    // which is depth 0, chain(39) ends at depth 39 and chain(40) at depth 40.
    auto chain = [&](int depth) {
        Node node = tree.element("AXGroup");
        for (int d = 1; d < depth; ++d) {
            node = tree.element("AXGroup", "", {node});
        }
        return node;
    };
    // Lists the usual three children first and the extras behind them, so the normal content stays
    // in the tree.
    auto appendToWindow = [&](std::vector<Node> extra) {
        std::vector<Node> children{toolbar, canvas, panel};
        children.insert(children.end(), extra.begin(), extra.end());
        setChildren(window, children);
    };
    // The element exists, but asking for its role fails with the given code.
    auto failingRole = [&](int code) {
        auto node = tree.element();
        node->set("AXRole", AccessibilityError{code});
        return node;
    };
    // The budget is 2000 elements including the window's own 10: 1990 fillers reach it exactly and
    // still keep the canvas, while 1991 make 2001 and drop it. The error cases separate hard
    // failures, which cast doubt on the whole walk, from an unsupported attribute, which is merely
    // absent.
    const std::vector<Case> cases = {
        {"nothing changes", [] {}, true},
        {"exactly the budget", [&] { appendToWindow(fillers(2000 - windowElements)); }, true},
        {"one element over the budget", [&] { appendToWindow(fillers(2001 - windowElements)); }, false},
        {"deepest depth 39 reached", [&] { appendToWindow({chain(39)}); }, true},
        {"depth 40", [&] { appendToWindow({chain(40)}); }, false},
        {"canvas frame differs on the re-read",
         [&] {
             // A braced list holds successive answers: the first read gets y = 48 and the check
             // afterwards gets 60. A canvas that moved in between can't be relied on.
             canvas->set("AXPosition", {Point{0, 48}, Point{0, 60}});
         },
         false},
        {"canvas frame unreadable on the re-read",
         [&] {
             // A frame that can't be read the second time counts as changed, not as unchanged.
             canvas->set("AXSize", {Size{1200, 800}, AccessibilityError{axerror::noValue}});
         },
         false},
        {"another focused window on the re-read",
         [&] {
             app->set("AXFocusedWindow", {window, tree.other()});
         },
         false},
        {"an equal focused window on the re-read",
         [&] {
             // The second answer is a different element that compares equal to the window, so
             // windows must be compared by equality and not by object identity.
             app->set("AXFocusedWindow", {window, tree.sameAs(window)});
         },
         true},
        {"zoom description differs on the re-read",
         [&] {
             zoomButton->set("AXDescription", {"Zoom"s, "Zoom 2"s});
         },
         false},
        {"interface disabled", [&] { appendToWindow({failingRole(axerror::apiDisabled)}); }, false},
        {"cannot complete", [&] { appendToWindow({failingRole(axerror::cannotComplete)}); }, false},
        {"invalid element", [&] { appendToWindow({failingRole(axerror::invalidUIElement)}); }, false},
        {"another error is only an absent attribute",
         [&] { appendToWindow({failingRole(axerror::attributeUnsupported)}); }, true},
        {"hard failure in the menu scan",
         [&] {
             // The broken item follows the good 100% one. Its enabled state can't be read, so its
             // 90% must not replace the scale of 1.0, yet the failure still costs the canvas.
             auto broken = scaleItem("90%", false);
             broken->set("AXEnabled", AccessibilityError{axerror::cannotComplete});
             app->set("AXMenuBar", menuBar({scaleItem("100%", false), broken}));
         },
         false},
        {"deadline passes during the walk",
         [&] { rotation->onRequest("AXValue", [&] { clock.advance(300ms); }); }, false},
    };
    for (const auto& c : cases) {
        // Rebuilds the nodes, since a case may have changed their answers or hooks. The lambdas
        // capture by reference and look up canvas, window and the rest when they run, so arrange
        // has to come after this call.
        SetUp();
        c.arrange();
        auto snapshot = read();
        EXPECT_EQ(snapshot.canvasBounds.has_value(), c.canvasKept) << c.name;
        EXPECT_EQ(snapshot.zoom, 1.0) << c.name;
        EXPECT_EQ(snapshot.interfaceScale, 1.0) << c.name;
        // Holds in the deadline case too: the clock jumps while the rotation is being answered,
        // that answer still counts, and both size fields come before it in the panel.
        EXPECT_EQ(snapshot.selectedSize, Size(120, 80)) << c.name;
        EXPECT_EQ(snapshot.excludedBounds.size(), 4u) << c.name;
    }
}

TEST_F(SnapshotRead, NothingIsAskedOnceTheDeadlineHasPassed) {
    // Starts at a value no request count can have, so the comparison below fails if the hook never
    // runs.
    int requestsAtDeadline = -1;
    zoomButton->onRequest("AXValue", [&] {
        // Moves the clock by the whole time allowance during a request, then notes the request
        // count. An equal count at the end means that nothing was asked afterwards.
        clock.advance(250ms);
        requestsAtDeadline = tree.log->requests;
    });

    auto snapshot = read();

    EXPECT_EQ(tree.log->requests, requestsAtDeadline);
    EXPECT_EQ(snapshot.zoom, 1.0);  // the answer that was already on its way counts
    // The toolbar's frame was read before its child was visited. The zoom button's own frame would
    // have needed another request, so it is missing.
    EXPECT_EQ(snapshot.excludedBounds, std::vector<Rect>{Rect(0, 0, 1440, 48)});
    EXPECT_EQ(snapshot.canvasBounds, std::nullopt);
}

}  // namespace
}  // namespace kalbex
