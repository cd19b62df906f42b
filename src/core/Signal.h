#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kalbex {

// A minimal change signal for observable objects. Slots connected or disconnected while the signal
// is being emitted take effect from the next emission.
template <typename... Args>
class Signal {
  public:
    using Slot = std::function<void(Args...)>;
    using Connection = std::size_t;

    Connection connect(Slot slot) {
        Connection id = ++lastId_;
        slots_.push_back({id, std::make_shared<Slot>(std::move(slot))});
        return id;
    }

    void disconnect(Connection id) {
        std::erase_if(slots_, [id](const Entry& e) { return e.id == id; });
    }

    void emit(Args... args) const {
        auto snapshot = slots_;
        for (const Entry& e : snapshot) {
            (*e.slot)(args...);
        }
    }

    std::size_t connectionCount() const { return slots_.size(); }

  private:
    struct Entry {
        Connection id;
        std::shared_ptr<Slot> slot;
    };
    std::vector<Entry> slots_;
    Connection lastId_ = 0;
};

}  // namespace kalbex
