// Reads the values of the settings and marker files one at a time, as a stream.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tvl::settings {

// Where the reader takes its bytes from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to buffer.size() bytes; 0 at the end.
  virtual std::size_t Read(std::span<char> buffer) = 0;
};

// Value by value from the start of a file:
//  - spaces before a value are skipped;
//  - a value that begins with a double quote is the text up to the next double quote (commas and
//    line ends between the quotes belong to it; the end of the file closes an unterminated one),
//    and anything after the closing quote up to the next comma or line end is passed over;
//  - any other value runs up to the next comma or line end, less the spaces at its end;
//  - the comma or line end that closes a value is consumed with it; a line ends at CR LF, at a
//    lone LF or at a lone CR;
//  - a comma or line end met at once gives an empty value;
//  - a read with nothing left before the end of the file fails.
// Memory stays bounded however the file is made: blanks are passed over as they stream by, and a
// value of more than kMaxValueBytes characters is passed over whole, its read failing and leaving
// the holder as it was; the read after it starts after its closing comma or line end as usual.
// The blanks at the end of an unquoted value are counted, not kept, until something else follows.
// Time stays bounded too: nothing past the first kMaxScanBytes bytes of a file is read. The file
// is cut off there, and the cut is no end of the file: a value that runs into it (its closing
// comma, line end or quote not met before it) is not complete, so its read fails like that of an
// over-long value, and so does every read after it.
class ValueReader {
 public:
  static constexpr std::size_t kMaxValueBytes = 4096;
  static constexpr std::size_t kMaxScanBytes = std::size_t{1} << 20;

  // With no source (a file that could not be opened) every read fails.
  explicit ValueReader(ByteSource* source) : source_(source) {}

  // Reads the next value into holder: nothing for an empty value, else its text (a quoted value
  // is a text even when nothing stands between its quotes). A read that fails leaves holder as it
  // was and answers false.
  bool ReadInto(std::optional<std::string>& holder);

  // Bytes taken from the source so far; never more than kMaxScanBytes.
  std::size_t BytesLoaded() const { return loaded_; }

 private:
  static constexpr int kEnd = -1;
  int Peek();
  int Take();
  // Passes over bytes up to the first of stops (left to be taken) or the end of the file.
  void SkipUntil(std::string_view stops);
  void SkipBlanks();

  ByteSource* source_;
  std::array<char, 16384> buffer_{};
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
  std::size_t loaded_ = 0;
  bool atEnd_ = false;
  bool cut_ = false;  // kMaxScanBytes were taken and more was asked for
};

}  // namespace tvl::settings
