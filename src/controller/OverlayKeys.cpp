/*
 * Carries out decoded key commands during a pass and falls back to the user's shortcuts for the
 * rest. Tolerance, zoom, arrow and special keys are handled first; a key with no use at that
 * moment is matched against the bindings and goes to Commands::perform. Space is the one key whose
 * release matters, as it is a held state shared by the session and the palette.
 */
#include "controller/OverlayKeys.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "core/Keys.h"
#include "preferences/KeyBinding.h"

namespace kalbex {

void OverlayKeys::pressed(const KeyCommand& command, std::uint16_t keyCode, std::uint32_t modifierFlags,
                          const DisplayGeometry& display) {
    using keycommand::SpecialKey;
    MeasurementSession& session = *parts_.session;
    OverlayPresenting& presentation = *parts_.presentation;
    // Set by the branches that leave the key unused. Matching waits until the visit is over, so a
    // key handled here does not run a bound action as well.
    bool matchShortcuts = false;
    std::visit(
        [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, keycommand::ToleranceStep>) {
                parts_.commands.stepTolerance(k.n);
            } else if constexpr (std::is_same_v<K, keycommand::ZoomStep>) {
                parts_.zoom.stepLevel(k.n);
            } else if constexpr (std::is_same_v<K, keycommand::ArrowStep>) {
                arrowStep(k.dx, k.dy, display);
            } else if constexpr (std::is_same_v<K, keycommand::Special>) {
                switch (k.key) {
                    case SpecialKey::pasteImage:
                        parts_.imageOverlay->pasteImage();
                        break;
                    case SpecialKey::deleteImage:
                        parts_.imageOverlay->deleteSelected();
                        break;
                    // The key is swallowed: it does nothing, and no shortcut is tried for it.
                    case SpecialKey::ignoredKey:
                        break;
                    case SpecialKey::space:
                        session.setSpaceHeld(true);
                        parts_.palette.setSpaceHeld(true);
                        break;
                    case SpecialKey::escape:
                        // During a gesture escape cancels just the gesture. Without one it is an
                        // ordinary key, and what it does depends on the bindings.
                        if (session.gesture()) {
                            parts_.pointer.resetGuideSnap();
                            session.cancelGesture();
                            presentation.refresh();
                        } else {
                            matchShortcuts = true;
                        }
                        break;
                    case SpecialKey::returnKey:
                        // Return fixes the previewed guide on the display that received the key;
                        // with no preview it may serve as a shortcut.
                        if (auto preview = session.previewGuide()) {
                            session.addGuide(session.tool() == Tool::horizontalGuide, display.id, *preview);
                            presentation.refresh();
                        } else {
                            matchShortcuts = true;
                        }
                        break;
                }
            } else {
                matchShortcuts = true;
            }
        },
        command);
    if (matchShortcuts) {
        matchShortcut(keyCode, modifierFlags);
    }
}

// The arrows go to the first taker: the zoom tool, then the selected item, then the pointer, and
// the preview guide only with a guide tool.
void OverlayKeys::arrowStep(int dx, int dy, const DisplayGeometry& display) {
    MeasurementSession& session = *parts_.session;
    const Tool tool = session.tool();
    if (tool == Tool::zoom) {
        // A frozen lens ignores the arrows, and they do not reach the selection either.
        if (!parts_.zoom.zoom().frozen) {
            parts_.pointer.movePointer(dx, dy);
        }
        return;
    }
    if (session.nudgeSelected(dx, dy, display)) {
        parts_.presentation->refresh();
        return;
    }
    if (tool != Tool::horizontalGuide && tool != Tool::verticalGuide) {
        parts_.pointer.movePointer(dx, dy);
        return;
    }
    // The preview guide moves by one backing pixel, from the pointer when there is none yet.
    parts_.pointer.resetGuideSnap();
    const Rect& f = display.frame;
    const bool horizontal = tool == Tool::horizontalGuide;
    // Dividing by the scale turns one backing pixel into desktop units: at scale 2 a step is 0.5.
    // Only the axis across the guide counts, so left and right leave a horizontal guide where it
    // is.
    const double step = horizontal ? dy / display.scaleY() : dx / display.scaleX();
    const Point cursor = session.cursor();
    const double position = session.previewGuide().value_or(horizontal ? cursor.y : cursor.x) + step;
    // The guide stays within the display, edges included. With a frame from 0 to 1080, a step of
    // 0.5 from 1079.8 stops at 1080.
    session.setPreviewGuide(horizontal ? std::clamp(position, f.minY(), f.maxY())
                                       : std::clamp(position, f.minX(), f.maxX()));
    parts_.presentation->refresh();
}

void OverlayKeys::matchShortcut(std::uint16_t keyCode, std::uint32_t modifierFlags) {
    if (auto action = actionMatching(parts_.preferences->values().shortcuts, keyCode, modifierFlags)) {
        parts_.commands.perform(*action);
        // Cleared after any matched action, not just a change of tool, so the next arrow step
        // starts from the cursor unless a pointer move sets a new preview.
        parts_.session->setPreviewGuide(std::nullopt);
    }
}

void OverlayKeys::released(std::uint16_t keyCode) {
    if (keyCode != key::space) {
        return;
    }
    // Both holders of the space state are reset together, mirroring the key press.
    parts_.session->setSpaceHeld(false);
    parts_.palette.setSpaceHeld(false);
}

}  // namespace kalbex
