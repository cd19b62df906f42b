#pragma once

#include <utility>

#include "core/Signal.h"

namespace kalbex {

// Sets a field that observers watch; they hear of it only when the value really changes.
template <typename T>
void assignObserved(T& field, T value, const Signal<>& changed) {
    if (field == value) {
        return;
    }
    field = std::move(value);
    changed.emit();
}

}  // namespace kalbex
