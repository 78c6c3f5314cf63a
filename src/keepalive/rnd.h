// The random source of the ticker: uniform values in [0, 1), the same sequence at every start.
#pragma once

#include <cstdint>

namespace tvl::keepalive {

// A 24-bit linear congruential generator: x <- (x * 0x43FD43FD + 0xC39EC3) mod 2^24, starting at
// 0x50000; each draw steps x and returns x / 2^24. It is never reseeded.
class Rnd {
 public:
  double Next() {
    state_ = (state_ * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    return static_cast<double>(state_) / 16777216.0;
  }

 private:
  std::uint32_t state_ = 0x50000u;
};

}  // namespace tvl::keepalive
