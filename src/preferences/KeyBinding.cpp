/*
 * Turns key presses into bindings and labels, and finds the action a later press stands for. A
 * recorded press goes through recordBinding, which masks its modifier flags and lets recordLabel
 * choose a fixed name, the upper-cased characters or a numbered fallback. A later press is masked
 * the same way in actionMatching and compared with the stored bindings, so both sides hold the
 * same set of bits. The name tables are indexed by the value of Action, so their order must follow
 * the enum.
 */
#include "preferences/KeyBinding.h"

#include "core/Keys.h"

namespace kalbex {

namespace {

// These texts are also the keys of Shortcuts and end up in the stored document, so changing one
// would cut users off from the binding saved under the old text.
constexpr std::array<std::string_view, 13> actionRaw = {
    "activate",  "imageOverlay", "zoom", "distance", "area",   "horizontalGuide", "verticalGuide",
    "crosshair", "pin",          "copy", "clear",    "delete", "dismiss",
};

constexpr std::array<std::string_view, 13> actionTitle = {
    "Activate measurement",
    "Image overlay",
    "Zoom",
    "Distance",
    "Area",
    "Horizontal guide",
    "Vertical guide",
    "Crosshair",
    "Pin",
    "Copy",
    "Clear",
    "Delete",
    "Dismiss",
};

// recordLabel asks here first, because the characters of these keys would make a poor label:
// Space, for instance, would show as a blank.
std::optional<std::string_view> fixedLabel(std::uint16_t keyCode) {
    switch (keyCode) {
        case key::escape:
            return "Esc";
        case key::deleteKey:
            return "⌫";
        case key::leftArrow:
            return "←";
        case key::rightArrow:
            return "→";
        case key::downArrow:
            return "↓";
        case key::upArrow:
            return "↑";
        case key::space:
            return "Space";
        case key::returnKey:
            return "Return";
        default:
            return std::nullopt;
    }
}

// Upper case of the letters keyboards produce: Latin, Latin-1, Latin Extended-A, Greek and Cyrillic.
char32_t upper(char32_t c) {
    if (c >= U'a' && c <= U'z') {
        return c - 0x20;
    }
    // These letters sit 0x20 above their capitals, so é (0xE9) becomes É (0xC9). 0xF7 is the
    // division sign and would turn into the multiplication sign, 0xD7.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        return c - 0x20;
    }
    if (c == 0xFF) {
        return 0x178;
    }
    if (c == 0x131) {
        return U'I';  // dotless i; its neighbour 0x130 is not its upper case
    }
    // Here capitals and small letters alternate, but the parity of the capital differs by range: ā
    // (0x101) follows its capital 0x100, while ź (0x17A) follows 0x179. Code points such as 0x138
    // and 0x149 lie between the ranges because they belong to no such pair.
    bool evenUpper = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((evenUpper && c % 2 == 1) || (oddUpper && c % 2 == 0)) {
        return c - 1;
    }
    // 0x3C2 is the final sigma; taking 0x20 away would give 0x3A2, which is not a letter, so it
    // passes through unchanged.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) {
        return c - 0x20;
    }
    if (c >= 0x430 && c <= 0x44F) {
        return c - 0x20;
    }
    if (c >= 0x450 && c <= 0x45F) {
        return c - 0x50;
    }
    return c;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Converts the two-byte sequences that hold every letter `upper` changes; anything else, including
// malformed bytes, is copied unchanged.
std::string upperUtf8(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            appendUtf8(out, upper(b));
        } else if ((b & 0xE0) == 0xC0 && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            // Joins five bits of the lead byte with six of the next: C3 A9 gives 0xE9, which upper
            // turns into 0xC9, written back as C3 89.
            char32_t c = ((b & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            if (c >= 0x80) {
                appendUtf8(out, upper(c));
            } else {
                out.append(text.substr(i, 2));  // overlong form: not ours to repair
            }
            // The second byte has been consumed with the first; without this step it would be
            // copied again on its own.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Keys such as Tab or Enter produce control characters only, which would make an invisible label.
bool printable(std::string_view characters) {
    for (char ch : characters) {
        // The unsigned cast matters: bytes of non-ASCII letters are 0x80 and up, and as negative
        // chars they would fail the test below.
        auto b = static_cast<unsigned char>(ch);
        if (b >= 0x20 && b != 0x7F) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string_view rawValue(Action action) {
    return actionRaw[static_cast<std::size_t>(action)];
}

std::optional<Action> actionFromRaw(std::string_view raw) {
    for (Action action : allActions) {
        if (rawValue(action) == raw) {
            return action;
        }
    }
    return std::nullopt;
}

std::string_view title(Action action) {
    return actionTitle[static_cast<std::size_t>(action)];
}

const Shortcuts& defaultShortcuts() {
    // Key 2 appears twice: alone it is distance, with Shift and Ctrl it is activate. That works
    // because actionMatching compares the modifiers exactly.
    static const Shortcuts shortcuts = {
        {"activate", {2, modifier::shift | modifier::ctrl, "D"}},
        {"zoom", {6, 0, "Z"}},
        {"distance", {2, 0, "D"}},
        {"area", {0, 0, "A"}},
        {"horizontalGuide", {4, 0, "H"}},
        {"verticalGuide", {key::v, 0, "V"}},
        {"crosshair", {7, 0, "X"}},
        {"pin", {35, 0, "P"}},
        {"copy", {8, modifier::ctrl, "C"}},
        {"clear", {key::deleteKey, modifier::ctrl, "⌫"}},
        {"delete", {key::deleteKey, 0, "⌫"}},
        {"dismiss", {key::escape, 0, "Esc"}},
    };
    return shortcuts;
}

// Super is drawn as ⌃ and Ctrl as ⌘, so the default activate binding, Shift and Ctrl with D, reads
// "⇧⌘D".
std::string displayText(const KeyBinding& binding) {
    std::string text;
    if (binding.modifiers & modifier::super) {
        text += "⌃";
    }
    if (binding.modifiers & modifier::alt) {
        text += "⌥";
    }
    if (binding.modifiers & modifier::shift) {
        text += "⇧";
    }
    if (binding.modifiers & modifier::ctrl) {
        text += "⌘";
    }
    return text + binding.label;
}

std::string linuxDisplayText(const KeyBinding& binding) {
    std::string text;
    auto add = [&](std::uint32_t bit, std::string_view name) {
        if (binding.modifiers & bit) {
            text.append(name);
            text += '+';
        }
    };
    add(modifier::ctrl, "Ctrl");
    add(modifier::alt, "Alt");
    add(modifier::shift, "Shift");
    add(modifier::super, "Super");
    return text + binding.label;
}

// Translated bit by bit because the two sets of constants are separate. Other bits are dropped,
// and Preferences::assign relies on a zero result to recognise a binding without modifiers.
std::uint32_t hotKeyModifiers(std::uint32_t modifiers) {
    std::uint32_t mask = 0;
    if (modifiers & modifier::ctrl) {
        mask |= hotKeyModifier::ctrl;
    }
    if (modifiers & modifier::alt) {
        mask |= hotKeyModifier::alt;
    }
    if (modifiers & modifier::super) {
        mask |= hotKeyModifier::super;
    }
    if (modifiers & modifier::shift) {
        mask |= hotKeyModifier::shift;
    }
    return mask;
}

std::string recordLabel(std::uint16_t keyCode, std::string_view charactersIgnoringModifiers) {
    if (auto fixed = fixedLabel(keyCode)) {
        return std::string(*fixed);
    }
    // Empty text also lands here, as does a key giving only a tab: code 48 would be labelled "Key
    // 48".
    if (!printable(charactersIgnoringModifiers)) {
        return "Key " + std::to_string(keyCode);
    }
    return upperUtf8(charactersIgnoringModifiers);
}

KeyBinding recordBinding(std::uint16_t keyCode, std::string_view charactersIgnoringModifiers,
                         std::uint32_t modifierFlags) {
    // Bits outside matchMask must not be stored: actionMatching strips them from the press, so a
    // binding that kept one would never match.
    return {keyCode, modifierFlags & modifier::matchMask, recordLabel(keyCode, charactersIgnoringModifiers)};
}

std::optional<Action> actionMatching(const Shortcuts& shortcuts, std::uint16_t keyCode,
                                     std::uint32_t modifierFlags) {
    std::uint32_t pressed = modifierFlags & modifier::matchMask;
    for (Action action : allActions) {
        auto it = shortcuts.find(rawValue(action));
        // The modifiers must be equal, not merely included, so an extra Shift makes a different
        // shortcut. Actions without an entry in the map are passed over.
        if (it != shortcuts.end() && it->second.key == keyCode && it->second.modifiers == pressed) {
            return action;
        }
    }
    return std::nullopt;
}

}  // namespace kalbex
