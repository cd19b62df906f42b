#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kalbex {

// Hands the storage of released pixel buffers to the next buffers of the same size. Touching a
// screen's worth of fresh memory for the first time costs far more than filling memory that was
// touched before (on a virtual machine, about 0.2 s for two 4K displays against 6 ms).
//
// Storage comes back when the last holder of a shared buffer lets go, on any thread; the pool may be
// destroyed before its buffers, which are then freed as usual.
class PixelStoragePool {
  public:
    // `keep`: how many idle buffers to hold at most; further returns are freed.
    explicit PixelStoragePool(std::size_t keep);
    ~PixelStoragePool();

    PixelStoragePool(const PixelStoragePool&) = delete;
    PixelStoragePool& operator=(const PixelStoragePool&) = delete;

    // Exactly `size` bytes of unspecified contents: an idle buffer when one is large enough.
    std::vector<std::uint8_t> take(std::size_t size);

    // Shares `bytes` read-only; the storage returns to the pool when the last copy is released.
    std::shared_ptr<const std::vector<std::uint8_t>> share(std::vector<std::uint8_t> bytes);

    // Frees idle buffers beyond the new limit.
    void setKeep(std::size_t keep);

    std::size_t idle() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace kalbex
