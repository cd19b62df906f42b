/*
 * Maps a key press to one command for the current tool, without keeping any state. The checks run
 * from the most specific to the most general and the first match wins, so their order is part of
 * the behaviour.
 */
#include "session/KeyDecoder.h"

#include "core/Keys.h"

namespace kalbex {

namespace {

// +1 for "+" or "=", -1 for "-" or the minus sign U+2212, 0 otherwise.
int zoomSign(std::optional<std::string_view> characters) {
    // The whole text has to match, so "++" or missing text gives 0.
    if (!characters) {
        return 0;
    }
    if (*characters == "+" || *characters == "=") {
        return 1;
    }
    if (*characters == "-" || *characters == "\u2212") {
        return -1;
    }
    return 0;
}

// Goes by key code and not by text. The y axis points up, so the down arrow is -1.
std::optional<keycommand::ArrowStep> arrowStep(std::uint16_t keyCode) {
    switch (keyCode) {
        case key::leftArrow:
            return keycommand::ArrowStep{-1, 0};
        case key::rightArrow:
            return keycommand::ArrowStep{1, 0};
        case key::downArrow:
            return keycommand::ArrowStep{0, -1};
        case key::upArrow:
            return keycommand::ArrowStep{0, 1};
        default:
            return std::nullopt;
    }
}

}  // namespace

KeyCommand decodeKey(std::uint16_t keyCode, std::optional<std::string_view> characters, bool ctrl, bool super,
                     bool alt, Tool tool) {
    using keycommand::Special;
    using keycommand::SpecialKey;
    const int z = zoomSign(characters);
    // With a modifier held, plus and minus are no steps and fall through to None, which leaves
    // combinations such as Ctrl and "+" to shortcut matching.
    const bool plain = !ctrl && !super && !alt;

    if ((tool == Tool::distance || tool == Tool::area) && z != 0 && plain) {
        return keycommand::ToleranceStep{z};
    }
    if (tool == Tool::imageOverlay) {
        if (keyCode == key::deleteKey) {
            return Special{SpecialKey::deleteImage};
        }
        if (keyCode == key::v && ctrl) {
            return Special{SpecialKey::pasteImage};
        }
    }
    // Arrows count for each tool and whatever the modifiers, so this comes before the zoom branch,
    // which returns in all cases.
    if (auto arrow = arrowStep(keyCode)) {
        return *arrow;
    }
    if (tool == Tool::zoom) {
        if (z != 0 && plain) {
            return keycommand::ZoomStep{z};
        }
        // Answered as ignoredKey and not None, because None would send the key on to shortcut
        // matching.
        if (keyCode == key::returnKey || keyCode == key::space) {
            return Special{SpecialKey::ignoredKey};
        }
        if (keyCode == key::escape) {
            return Special{SpecialKey::escape};
        }
        return keycommand::None{};
    }
    switch (keyCode) {
        case key::escape:
            return Special{SpecialKey::escape};
        case key::space:
            return Special{SpecialKey::space};
        case key::returnKey:
            return Special{SpecialKey::returnKey};
        default:
            return keycommand::None{};
    }
}

KeyCommand decodeKey(std::uint16_t keyCode, std::optional<std::string_view> characters,
                     std::uint32_t modifierFlags, Tool tool) {
    // Only these three bits are looked at; others, such as Shift, are dropped.
    return decodeKey(keyCode, characters, (modifierFlags & modifier::ctrl) != 0,
                     (modifierFlags & modifier::super) != 0, (modifierFlags & modifier::alt) != 0, tool);
}

}  // namespace kalbex
