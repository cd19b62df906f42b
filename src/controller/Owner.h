#pragma once

#include <functional>
#include <memory>

namespace kalbex {

// The object that owns a unit, as the callbacks the unit hands out hold it: weakly. Such a callback
// does nothing once the owner is gone and keeps it (and so the unit) alive while it runs. Asked for
// when a callback is made, since the owner is held by a shared_ptr only once it is built.
using Owner = std::function<std::weak_ptr<void>()>;

}  // namespace kalbex
