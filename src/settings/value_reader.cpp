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
  if (c != kEnd) {
    ++at_;
    ++taken_;
  }
  return c;
}

bool ValueReader::ReadInto(std::optional<std::string>& holder) {
  if (givenUp_) return false;
  taken_ = 0;
  const auto tooLong = [this] { return taken_ > kMaxReadBytes; };

  while (Peek() == ' ' && !tooLong()) Take();
  if (Peek() == kEnd) return false;

  std::string text;
  bool quoted = false;
  if (Peek() == kQuote) {
    quoted = true;
    Take();
    for (int c = Take(); c != kEnd && c != kQuote && !tooLong(); c = Take()) {
      text.push_back(static_cast<char>(c));
    }
    while (Peek() != kEnd && !ClosesValue(Peek()) && !tooLong()) Take();
  } else {
    while (Peek() != kEnd && !ClosesValue(Peek()) && !tooLong()) {
      text.push_back(static_cast<char>(Take()));
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
  }
  const int closing = Take();
  if (closing == kCr && Peek() == kLf) Take();
  if (tooLong()) {
    givenUp_ = true;
    return false;
  }

  if (quoted || !text.empty()) {
    holder = std::move(text);
  } else {
    holder.reset();
  }
  return true;
}

}  // namespace tvl::settings
