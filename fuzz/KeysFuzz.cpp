// Key presses during a pass as the platform layer hands them over: any key code, modifier bits, tool
// and produced text. Input: key code (2 bytes, little-endian), modifier flags (4 bytes), tool (1 byte),
// whether the key produced text (1 byte), then the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "FuzzInput.h"
#include "core/Keys.h"
#include "core/Measurement.h"
#include "preferences/KeyBinding.h"
#include "preferences/PreferenceValues.h"
#include "session/KeyDecoder.h"

using namespace kalbex;
using fuzz::require;

namespace {

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool wellFormed(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        // Continuation bytes the lead byte calls for. A stray continuation byte (0x80 to 0xBF) or
        // a lead of 0xF8 and up fits no pattern and gives -1.
        int extra = b < 0x80             ? 0
                    : (b & 0xE0) == 0xC0 ? 1
                    : (b & 0xF0) == 0xE0 ? 2
                    : (b & 0xF8) == 0xF0 ? 3
                                         : -1;
        // The sequence's last byte sits at i + extra, so that index must lie inside the text: a
        // lone 0xC3 has i = 0, extra = 1 and size 1, and is refused. The sign is tested first
        // because -1 cast to size_t would be huge.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
            return false;
        }
        // The mask keeps the lead's payload: 5, 4 or 3 bits for extra = 1, 2 or 3. ASCII skips it,
        // since 0x3F would drop its bit 0x40. E2 82 AC starts as 2, then becomes 0x82 and 0x20AC.
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            auto n = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((n & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (n & 0x3F);
        }
        // Smallest value that needs each length, indexed by extra. C0 80 decodes to 0, below 0x80,
        // so it is refused as overlong.
        static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

bool isArrow(std::uint16_t code) {
    return code == key::leftArrow || code == key::rightArrow || code == key::downArrow ||
           code == key::upArrow;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The fixed fields take eight bytes, and size - 8 below would wrap on less. Returning -1 keeps
    // such an input out of libFuzzer's corpus.
    if (size < 8) {
        return -1;
    }
    const auto code = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    const std::uint32_t flags =
        static_cast<std::uint32_t>(data[2]) | static_cast<std::uint32_t>(data[3]) << 8 |
        static_cast<std::uint32_t>(data[4]) << 16 | static_cast<std::uint32_t>(data[5]) << 24;
    const Tool tool = allTools[data[6] % allTools.size()];
    std::optional<std::string_view> characters;
    // No text and empty text are different cases: with the bit set and exactly eight bytes,
    // `characters` holds an empty view. The arrow check below depends on the difference.
    if (data[7] & 1) {
        characters = std::string_view(reinterpret_cast<const char*>(data + 8), size - 8);
    }

    const bool ctrl = flags & modifier::ctrl;
    const bool super = flags & modifier::super;
    const bool alt = flags & modifier::alt;
    const KeyCommand command = decodeKey(code, characters, flags, tool);
    require(command == decodeKey(code, characters, ctrl, super, alt, tool), "the two forms disagree");
    // Only Ctrl, Super and Alt count: Shift and every other bit change nothing.
    const std::uint32_t others = ~(modifier::ctrl | modifier::super | modifier::alt);
    // The XOR flips all the other bits at once and leaves these three as they were.
    require(command == decodeKey(code, characters, flags ^ others, tool),
            "a bit other than Ctrl/Super/Alt counted");

    // Shift may still be held here, as it is not one of the three.
    const bool plain = !ctrl && !super && !alt;
    // These checks run one way: they limit when a command may come out, not which key must produce
    // it.
    if (const auto* step = std::get_if<keycommand::ToleranceStep>(&command)) {
        require(step->n == 1 || step->n == -1, "tolerance step is not one hundredth");
        require(tool == Tool::distance || tool == Tool::area, "tolerance step outside distance and area");
        require(plain, "tolerance step with a modifier");
    }
    if (const auto* step = std::get_if<keycommand::ZoomStep>(&command)) {
        require(step->n == 1 || step->n == -1, "zoom step is not one level");
        require(tool == Tool::zoom && plain, "zoom step outside the plain zoom tool");
    }
    if (const auto* step = std::get_if<keycommand::ArrowStep>(&command)) {
        // Leaves just (±1, 0) and (0, ±1), so no diagonal and no empty step.
        require(std::abs(step->dx) + std::abs(step->dy) == 1, "arrow step is not one pixel");
        require(isArrow(code), "arrow step from another key");
    }
    if (const auto* special = std::get_if<keycommand::Special>(&command)) {
        if (special->key == keycommand::SpecialKey::pasteImage ||
            special->key == keycommand::SpecialKey::deleteImage) {
            require(tool == Tool::imageOverlay, "image command outside the image tool");
        }
    }
    // An arrow that types nothing moves the cursor whatever the tool and modifiers.
    if (isArrow(code) && !characters) {
        require(std::holds_alternative<keycommand::ArrowStep>(command), "an arrow key did not step");
    }

    // The same press recorded as a shortcut: it matches itself, and it can be stored and read back.
    const KeyBinding binding = recordBinding(code, characters.value_or(std::string_view()), flags);
    require(!binding.label.empty(), "recorded label is empty");
    require((binding.modifiers & ~modifier::matchMask) == 0, "recorded modifiers outside the matched ones");
    // The raw flags go into the match while the binding holds only matchMask bits, so the lookup
    // has to disregard the rest itself.
    Shortcuts shortcuts{{std::string(rawValue(Action::copy)), binding}};
    require(actionMatching(shortcuts, code, flags) == Action::copy,
            "a recorded binding does not match its press");
    // Malformed text may leave a malformed label, so storing is only required to work for
    // well-formed text. A press without text counts as well-formed, because the loop never runs on
    // an empty view.
    if (wellFormed(characters.value_or(std::string_view()))) {
        require(wellFormed(binding.label), "recording made well-formed text malformed");
        PreferenceValues values;
        values.shortcuts = shortcuts;
        const std::optional<std::string> stored = encodePreferences(values);
        // Must come before the dereference below; `require` aborts when nothing was stored.
        require(stored.has_value(), "a recorded binding cannot be stored");
        require(decodePreferences(*stored) == values, "a stored binding reads back different");
    }
    return 0;
}
