#include "settings/value_reader.h"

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
    if (atEnd_ || source_ == nullptr) return kEnd;
    filled_ = source_->Read(buffer_);
    if (filled_ > buffer_.size()) filled_ = 0;  // a source that claims more than it was given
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

bool ValueReader::ReadInto(std::optional<std::string>& holder) {
  while (Peek() == ' ') Take();
  if (Peek() == kEnd) return false;

  std::string text;
  bool overLong = false;
  const auto keep = [&](int c) {
    if (text.size() < kMaxValueBytes) {
      text.push_back(static_cast<char>(c));
    } else {
      overLong = true;
    }
  };
  bool quoted = false;
  if (Peek() == kQuote) {
    quoted = true;
    Take();
    for (int c = Take(); c != kEnd && c != kQuote; c = Take()) keep(c);
    while (Peek() != kEnd && !ClosesValue(Peek())) Take();
  } else {
    // Blanks inside the value are kept once something other than a blank follows them.
    std::size_t blanks = 0;
    while (Peek() != kEnd && !ClosesValue(Peek())) {
      const int c = Take();
      if (c == ' ') {
        ++blanks;
        continue;
      }
      for (; blanks > 0 && !overLong; --blanks) keep(' ');
      blanks = 0;
      keep(c);
    }
  }
  const int closing = Take();
  if (closing == kCr && Peek() == kLf) Take();
  if (overLong) return false;

  if (quoted || !text.empty()) {
    holder = std::move(text);
  } else {
    holder.reset();
  }
  return true;
}

}  // namespace tvl::settings
