#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kalbex {

// A minimal change signal for observable objects. A slot connected while the signal is being emitted
// is first called at the next emission; a slot disconnected meanwhile is not called again, so an
// observer that goes away in reaction to a change is never called after it is gone.
template <typename... Args>
class Signal {
  public:
    using Slot = std::function<void(Args...)>;
    using Connection = std::size_t;

    Connection connect(Slot slot) {
        Connection id = ++lastId_;
        slots_.push_back({id, std::make_shared<Target>(Target{std::move(slot), true})});
        return id;
    }

    void disconnect(Connection id) {
        std::erase_if(slots_, [id](const Entry& e) {
            if (e.id != id) {
                return false;
            }
            e.target->connected = false;
            return true;
        });
    }

    void emit(Args... args) const {
        auto snapshot = slots_;
        for (const Entry& e : snapshot) {
            if (e.target->connected) {
                e.target->slot(args...);
            }
        }
    }

    std::size_t connectionCount() const { return slots_.size(); }

  private:
    struct Target {
        Slot slot;
        bool connected;
    };
    struct Entry {
        Connection id;
        std::shared_ptr<Target> target;
    };
    std::vector<Entry> slots_;
    Connection lastId_ = 0;
};

}  // namespace kalbex
