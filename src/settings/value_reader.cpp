#include "settings/value_reader.h"

#include <algorithm>
#include <cstring>

namespace tvl::settings {
namespace {

constexpr int kQuote = '"';
constexpr int kComma = ',';
constexpr int kCr = '\r';
constexpr int kLf = '\n';

bool ClosesValue(int c) { return c == kComma || c == kCr || c == kLf; }

}  // namespace

int ValueReader::Peek() {
  if (at_ == filled_) {
    if (atEnd_ || cut_ || source_ == nullptr) return kEnd;
    const std::size_t allowed = std::min(buffer_.size(), kMaxScanBytes - loaded_);
    if (allowed == 0) {
      cut_ = true;
      return kEnd;
    }
    filled_ = source_->Read(std::span<char>(buffer_.data(), allowed));
    if (filled_ > allowed) filled_ = 0;  // a source that claims more than it was given
    at_ = 0;
    loaded_ += filled_;
    if (filled_ == 0) {
      atEnd_ = true;
      return kEnd;
    }
  }
  return static_cast<unsigned char>(buffer_[at_]);
}

int ValueReader::Take() {
  const int c = Peek();
  if (c != kEnd) ++at_;
  return c;
}

void ValueReader::SkipUntil(std::string_view stops) {
  while (Peek() != kEnd) {
    const char* begin = buffer_.data() + at_;
    const char* end = buffer_.data() + filled_;
    // One memchr per stop, each over what is left before the nearest stop so far.
    const char* found = end;
    for (const char stop : stops) {
      const void* hit = std::memchr(begin, stop, static_cast<std::size_t>(found - begin));
      if (hit != nullptr) found = static_cast<const char*>(hit);
    }
    at_ += static_cast<std::size_t>(found - begin);
    if (found != end) return;
  }
}

void ValueReader::SkipBlanks() {
  while (Peek() == ' ') {
    const char* begin = buffer_.data() + at_;
    const char* end = buffer_.data() + filled_;
    at_ +=
        static_cast<std::size_t>(std::find_if(begin, end, [](char c) { return c != ' '; }) - begin);
  }
}

bool ValueReader::ReadInto(std::optional<std::string>& holder) {
  SkipBlanks();
  if (Peek() == kEnd) return false;

  static constexpr std::string_view kClosers = ",\r\n";
  std::string text;
  bool overLong = false;
  // Keeps c unless the value has grown too long; answers whether it is still kept.
  const auto keep = [&](int c) {
    if (text.size() == kMaxValueBytes) {
      overLong = true;
      return false;
    }
    text.push_back(static_cast<char>(c));
    return true;
  };
  bool quoted = false;
  if (Peek() == kQuote) {
    quoted = true;
    Take();
    for (int c = Take(); c != kEnd && c != kQuote; c = Take()) {
      if (!keep(c)) {
        SkipUntil("\"");
        Take();
        break;
      }
    }
    SkipUntil(kClosers);
  } else {
    // Blanks inside the value are kept once something other than a blank follows them; those
    // at its end are only counted.
    std::size_t blanks = 0;
    while (Peek() != kEnd && !ClosesValue(Peek()) && !overLong) {
      const int c = Take();
      if (c == ' ') {
        ++blanks;
        continue;
      }
      for (; blanks > 0 && keep(' '); --blanks) {
      }
      blanks = 0;
      keep(c);
    }
    if (overLong) SkipUntil(kClosers);
  }
  const int closing = Take();
  if (closing == kCr && Peek() == kLf) Take();
  // A value that ran into the cut may go on beyond it: it is not complete.
  if (overLong || (closing == kEnd && cut_)) return false;

  if (quoted || !text.empty()) {
    holder = std::move(text);
  } else {
    holder.reset();
  }
  return true;
}

}  // namespace tvl::settings
