#pragma once

#include <Qt>
#include <cstdint>

#include "core/Keys.h"

namespace kalbex {

// The modifier-flag bits of the logic for the modifiers Qt reports with a key event.
inline std::uint32_t modifierFlags(Qt::KeyboardModifiers m) {
    std::uint32_t flags = 0;
    if (m & Qt::ShiftModifier) {
        flags |= modifier::shift;
    }
    if (m & Qt::MetaModifier) {
        flags |= modifier::super;
    }
    if (m & Qt::AltModifier) {
        flags |= modifier::alt;
    }
    if (m & Qt::ControlModifier) {
        flags |= modifier::ctrl;
    }
    return flags;
}

}  // namespace kalbex
