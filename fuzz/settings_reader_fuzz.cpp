// Reads arbitrary bytes as a settings or marker file, value by value, and converts each value as
// the start-up does. Its inputs may run past the reader's scan bound
// (fuzz/settings_reader_fuzz.flags raises libFuzzer's length cap), and its seeds hold over-long
// values and a run of blanks past it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "settings/number_conversion.h"
#include "settings/value_reader.h"

namespace {

using tvl::settings::ByteSource;
using tvl::settings::TextToInt16;
using tvl::settings::ToInt16;
using tvl::settings::ValueReader;

// Hands out the bytes in pieces of a size the input chooses, so buffer refills land anywhere.
class PieceSource : public ByteSource {
 public:
  PieceSource(const std::uint8_t* data, std::size_t size, std::size_t piece)
      : data_(data), size_(size), piece_(piece) {}
  std::size_t Read(std::span<char> buffer) override {
    std::size_t n = size_ - at_;
    if (n > piece_) n = piece_;
    if (n > buffer.size()) n = buffer.size();
    if (n != 0) std::memcpy(buffer.data(), data_ + at_, n);
    at_ += n;
    return n;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckConversion(const std::string& text) {
  const std::optional<std::int16_t> value = TextToInt16(text);
  if (value && text.size() <= 18) {
    // A short decimal text converts as the C library reads it, rounded half to even.
    const long double reference = std::nearbyintl(std::strtold(text.c_str(), nullptr));
    Check(reference == static_cast<long double>(*value));
  }
  if (!text.empty() && text.size() <= 5 &&
      text.find_first_not_of("0123456789") == std::string::npos) {
    const long number = std::strtol(text.c_str(), nullptr, 10);
    Check(value.has_value() == (number <= INT16_MAX));
    if (value) Check(*value == number);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const auto number = static_cast<std::int16_t>(data[1] | data[2] << 8);
  Check(TextToInt16(std::to_string(number)) == number);
  Check(TextToInt16(" " + std::to_string(number) + " ") == number);

  PieceSource source(data + 3, size - 3, piece);
  ValueReader reader(&source);
  constexpr int kReads = 8;
  for (int i = 0; i < kReads; ++i) {
    std::optional<std::string> holder = "\x01kept";
    const bool read = reader.ReadInto(holder);
    if (!read) {
      Check(holder == "\x01kept");
      continue;
    }
    if (holder) {
      Check(holder->size() <= ValueReader::kMaxValueBytes);
      CheckConversion(*holder);
    } else {
      Check(ToInt16(holder) == 0);
    }
  }
  // Nothing past the bound is read, however long the input.
  Check(reader.BytesLoaded() <= size - 3);
  Check(reader.BytesLoaded() <= ValueReader::kMaxScanBytes);
  return 0;
}
