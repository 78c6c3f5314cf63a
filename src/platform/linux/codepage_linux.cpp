// The ANSI code page on Linux: Windows-1252, converted by the C library's iconv.
//
// iconv knows 1252 as it is defined, which leaves five byte values (81h, 8Dh, 8Fh, 90h, 9Dh)
// without a character. Like the Windows tables, those bytes stand for the control characters of
// the same value (U+0081 ...) in both directions, so every byte string survives a round trip.
// A character the code page cannot hold becomes one '?', also for a character written with a
// surrogate pair; an unpaired surrogate becomes '?' too. There is no "best fit" to a look-alike.
#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/codepage.h"

namespace tvl::platform {
namespace {

constexpr const char* kAnsi = "WINDOWS-1252";
constexpr const char* kWide = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

bool IsUndefinedAnsiByte(unsigned value) {
  return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

// One conversion descriptor, opened once per thread and closed with it.
class Descriptor {
 public:
  Descriptor(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Descriptor() {
    if (Valid()) iconv_close(cd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return cd_; }

 private:
  iconv_t cd_;
};

iconv_t AnsiToWideDescriptor() {
  thread_local Descriptor descriptor(kWide, kAnsi);
  return descriptor.Get();
}

iconv_t WideToAnsiDescriptor() {
  thread_local Descriptor descriptor(kAnsi, kWide);
  return descriptor.Get();
}

// Runs iconv over the input, appending to out. Where iconv stops on a unit that it refuses (or
// cannot run at all), handle_refused consumes at least one unit of the remaining input, appends
// its replacement and returns the number of bytes consumed; then iconv goes on after it.
template <typename Out, typename Refused>
void Convert(iconv_t cd, const char* input, std::size_t input_bytes, Out& out,
             Refused handle_refused) {
  using Unit = typename Out::value_type;
  const bool usable = cd != reinterpret_cast<iconv_t>(-1);
  if (usable) iconv(cd, nullptr, nullptr, nullptr, nullptr);

  // Each 1252 byte is one UTF-16 unit and back, so the output rarely needs to grow.
  std::size_t written = out.size();
  out.resize(written + input_bytes + 4);
  char* in = const_cast<char*>(input);
  std::size_t in_left = input_bytes;
  while (in_left > 0) {
    char* out_ptr = reinterpret_cast<char*>(out.data() + written);
    std::size_t out_left = (out.size() - written) * sizeof(Unit);
    std::size_t result = static_cast<std::size_t>(-1);
    int error = EILSEQ;
    if (usable) {
      result = iconv(cd, &in, &in_left, &out_ptr, &out_left);
      error = errno;
    }
    written = out.size() - out_left / sizeof(Unit);
    if (result != static_cast<std::size_t>(-1)) break;
    if (error == E2BIG) {
      out.resize(out.size() * 2 + 8);
      continue;
    }
    // EILSEQ or EINVAL (a unit cut off at the end), or no descriptor: handle one unit by hand.
    out.resize(written);
    const std::size_t consumed = handle_refused(in, in_left, out);
    in += consumed;
    in_left -= consumed;
    written = out.size();
    out.resize(written + in_left + 4);
  }
  out.resize(written);
}

}  // namespace

std::u16string AnsiToWide(std::string_view text) {
  std::u16string out;
  Convert(AnsiToWideDescriptor(), text.data(), text.size(), out,
          [](const char* in, std::size_t, std::u16string& sink) -> std::size_t {
            const auto byte = static_cast<unsigned char>(*in);
            sink += (byte < 0x80 || IsUndefinedAnsiByte(byte)) ? static_cast<char16_t>(byte)
                                                               : u'\uFFFD';
            return 1;
          });
  return out;
}

std::string WideToAnsi(std::u16string_view text) {
  std::string out;
  Convert(WideToAnsiDescriptor(), reinterpret_cast<const char*>(text.data()),
          text.size() * sizeof(char16_t), out,
          [](const char* in, std::size_t left, std::string& sink) -> std::size_t {
            char16_t unit;
            std::memcpy(&unit, in, sizeof unit);
            if (unit < 0x80 || IsUndefinedAnsiByte(unit)) {
              sink += static_cast<char>(unit);
              return sizeof unit;
            }
            sink += '?';
            if (unit >= 0xD800 && unit <= 0xDBFF && left >= 2 * sizeof unit) {
              char16_t next;
              std::memcpy(&next, in + sizeof unit, sizeof next);
              if (next >= 0xDC00 && next <= 0xDFFF) return 2 * sizeof unit;
            }
            return sizeof unit;
          });
  return out;
}

}  // namespace tvl::platform
