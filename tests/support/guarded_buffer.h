// A reply buffer with a guard area behind the reply size that nothing may touch.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl::test {

struct GuardedBuffer {
  static constexpr std::uint8_t kFill = 0xA5;
  std::array<std::uint8_t, 512> bytes;
  GuardedBuffer() { bytes.fill(kFill); }
  std::uint8_t* data() { return bytes.data(); }
  bool UntouchedFrom(std::size_t offset) const {
    for (std::size_t i = offset; i < bytes.size(); ++i) {
      if (bytes[i] != kFill) return false;
    }
    return true;
  }
};

}  // namespace tvl::test
