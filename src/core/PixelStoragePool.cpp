#include "core/PixelStoragePool.h"

#include <algorithm>
#include <mutex>

namespace kalbex {

struct PixelStoragePool::Shared {
    mutable std::mutex mutex;
    std::size_t keep = 0;
    std::vector<std::vector<std::uint8_t>> idle;

    void trim() {
        if (idle.size() > keep) {
            idle.erase(idle.begin(), idle.end() - static_cast<std::ptrdiff_t>(keep));
        }
    }
};

PixelStoragePool::PixelStoragePool(std::size_t keep) : shared_(std::make_shared<Shared>()) {
    shared_->keep = keep;
    shared_->idle.reserve(keep);
}

PixelStoragePool::~PixelStoragePool() = default;

std::vector<std::uint8_t> PixelStoragePool::take(std::size_t size) {
    std::vector<std::uint8_t> bytes;
    {
        std::lock_guard lock(shared_->mutex);
        auto& idle = shared_->idle;
        // An exact fit first, so that a small request does not take a large buffer from a larger one.
        auto fit = std::find_if(idle.begin(), idle.end(), [&](const auto& b) { return b.size() == size; });
        if (fit == idle.end()) {
            fit = std::find_if(idle.begin(), idle.end(), [&](const auto& b) { return b.capacity() >= size; });
        }
        if (fit != idle.end()) {
            bytes = std::move(*fit);
            idle.erase(fit);
        }
    }
    // Outside the lock: growing a buffer fills the new bytes.
    bytes.resize(size);
    return bytes;
}

std::shared_ptr<const std::vector<std::uint8_t>> PixelStoragePool::share(std::vector<std::uint8_t> bytes) {
    auto* owned = new std::vector<std::uint8_t>(std::move(bytes));
    std::weak_ptr<Shared> pool = shared_;
    return std::shared_ptr<const std::vector<std::uint8_t>>(
        owned, [pool](const std::vector<std::uint8_t>* b) {
            std::unique_ptr<std::vector<std::uint8_t>> storage(const_cast<std::vector<std::uint8_t>*>(b));
            if (auto shared = pool.lock()) {
                std::lock_guard lock(shared->mutex);
                if (shared->idle.size() < shared->keep) {
                    shared->idle.push_back(std::move(*storage));
                }
            }
        });
}

void PixelStoragePool::setKeep(std::size_t keep) {
    std::lock_guard lock(shared_->mutex);
    shared_->keep = keep;
    shared_->trim();
    // Returns happen in deleters, which must not fail: the room for them is made here.
    shared_->idle.reserve(keep);
}

std::size_t PixelStoragePool::idle() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->idle.size();
}

}  // namespace kalbex
