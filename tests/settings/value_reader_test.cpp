/*
 * Tests ValueReader, which pulls bytes from a ByteSource and splits them into values at commas and
 * line ends, with quoting. Each ReadInto either stores a value (an empty optional for an unquoted
 * empty field) or fails and leaves the holder alone. Every case is fed once in single bytes and
 * once in large pieces, so results cannot depend on how the source splits its bytes. Further cases
 * probe kMaxValueBytes and kMaxScanBytes, and the last test covers ToInt16's rounding and range.
 */
#include "settings/value_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "settings/number_conversion.h"

namespace tvl::settings {
namespace {

// Hands out its bytes in pieces of at most `piece` bytes.
class MemorySource : public ByteSource {
 public:
  MemorySource(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  std::size_t Read(std::span<char> buffer) override {
    // Hands out at most `piece` bytes per call and returns 0 once `at_` reaches the end.
    const std::size_t n = std::min({buffer.size(), piece_, bytes_.size() - at_});
    std::memcpy(buffer.data(), bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

// One read's outcome, written as the text read, "<empty>" or "<fails>".
const std::string kEmpty = "<empty>";
const std::string kFails = "<fails>";

// The outcomes of `reads` reads in a row; a failed read must leave the holder untouched.
std::vector<std::string> ReadOutcomes(ValueReader& reader, std::size_t reads) {
  std::vector<std::string> outcomes;
  for (std::size_t i = 0; i < reads; ++i) {
    // A non-empty start value, so a failed read that touched the holder is caught.
    std::optional<std::string> holder = "untouched";
    if (!reader.ReadInto(holder)) {
      EXPECT_EQ(holder, "untouched") << "a failed read changed the holder";
      outcomes.push_back(kFails);
    } else {
      // An unquoted empty field gives an empty optional and is recorded as "<empty>". A quoted ""
      // gives an empty string, recorded as "".
      outcomes.push_back(holder ? *holder : kEmpty);
    }
  }
  return outcomes;
}

std::vector<std::string> ReadAll(const std::string& bytes, std::size_t piece, std::size_t reads) {
  MemorySource source(bytes, piece);
  ValueReader reader(&source);
  return ReadOutcomes(reader, reads);
}

struct ReadCase {
  std::string bytes;
  std::vector<std::string> outcomes;
};

TEST(ValueReader, ReadsValueByValue) {
  using namespace std::string_literals;
  // Rules traced by the rows: \r\n, \n and \r each end a value, so "1\r\r\n2" yields "1", an empty
  // value and "2". Blanks are trimmed but tabs kept. Text after a closing quote is skipped up to
  // the next separator. An unclosed quote runs to the end of input. NUL and high bytes pass
  // through unchanged.
  const ReadCase cases[] = {
      {" 1 \r\n 0 \r\n1\r\n1\r\n", {"1", "0", "1", "1", kFails}},
      {"1,0\r\n", {"1", "0", kFails}},
      {"\r\n1\r\n", {kEmpty, "1", kFails}},
      {"", {kFails}},
      {"   ", {kFails}},
      {"1", {"1", kFails}},
      {"1\n0\n", {"1", "0", kFails}},
      {"1\r0\r", {"1", "0", kFails}},
      {"1\r\r\n2", {"1", kEmpty, "2", kFails}},
      {"\n\r", {kEmpty, kEmpty, kFails}},
      {",,,", {kEmpty, kEmpty, kEmpty, kFails}},
      {"a b  , c\r\n", {"a b", "c", kFails}},
      {"\"a,b\" , c\r\n", {"a,b", "c", kFails}},
      {"\"done\"\r\n", {"done", kFails}},
      {"\" 1 \"", {" 1 ", kFails}},
      {"\"\"\r\n", {"", kFails}},
      {"\"x\"junk,2", {"x", "2", kFails}},
      {"\"a\r\nb\",c", {"a\r\nb", "c", kFails}},
      {"\"unterminated, still", {"unterminated, still", kFails}},
      {"\t1\t,2", {"\t1\t", "2", kFails}},
      {"1\0,2"s, {"1\0"s, "2", kFails}},
      {"\xff\xfe\x01,\x80", {"\xff\xfe\x01", "\x80", kFails}},
  };
  for (const auto& c : cases) {
    // One-byte pieces split every separator and quote across Read calls.
    for (std::size_t piece : {std::size_t{1}, std::size_t{1000}}) {
      EXPECT_EQ(ReadAll(c.bytes, piece, c.outcomes.size()), c.outcomes)
          << "bytes: " << ::testing::PrintToString(c.bytes) << ", pieces of " << piece;
    }
  }
}

TEST(ValueReader, NoSourceFailsEveryRead) {
  // A null source fails each read and leaves the holder unchanged.
  ValueReader reader(nullptr);
  std::optional<std::string> holder = "kept";
  EXPECT_FALSE(reader.ReadInto(holder));
  EXPECT_FALSE(reader.ReadInto(holder));
  EXPECT_EQ(holder, "kept");
}

TEST(ValueReader, LongRunsAndLongValuesDoNotHideTheValuesAfterThem) {
  const std::size_t cap = ValueReader::kMaxValueBytes;
  const std::string longest(cap, 'x');
  const std::string tooLong(cap + 1, 'x');
  const std::string manyBlanks(3 * cap, ' ');
  // A value of exactly the cap is read, and one byte more fails, but the reader skips on to the
  // next separator. Leading and trailing blanks do not count toward the cap, while blanks inside
  // "a...b" do. An over-long value still inside an open quote swallows the rest of the input.
  const ReadCase cases[] = {
      {longest + ",2", {longest, "2", kFails}},
      {"\"" + longest + "\",2", {longest, "2", kFails}},
      {manyBlanks + "7,2", {"7", "2", kFails}},
      {manyBlanks + "\r\n" + manyBlanks + "done\r\n", {kEmpty, "done", kFails}},
      {"1" + manyBlanks + "\r\n2\r\n", {"1", "2", kFails}},
      {"a" + manyBlanks + "b,2", {kFails, "2", kFails}},
      {tooLong + ",2\r\n3", {kFails, "2", "3", kFails}},
      {"\"" + tooLong + "\"junk\r\ndone\r\n", {kFails, "done", kFails}},
      {"\"" + tooLong + ",still quoted", {kFails, kFails}},
      {std::string(10 * cap, 'y') + "\r\n" + longest + "\r\n1", {kFails, longest, "1", kFails}},
  };
  for (const auto& c : cases) {
    // A piece of 7 splits long runs at odd places; 100'000 hands each case over in one or a few
    // calls.
    for (std::size_t piece : {std::size_t{7}, std::size_t{100'000}}) {
      EXPECT_EQ(ReadAll(c.bytes, piece, c.outcomes.size()), c.outcomes)
          << "bytes of size " << c.bytes.size() << ", pieces of " << piece;
    }
  }
}

// A file of any size: prefix, then `count` copies of `fill`, then suffix; counts what it gives.
class LongSource : public ByteSource {
 public:
  // Produces prefix, then `count` copies of `fill`, then suffix, on demand and without storing the
  // fill, so a gigabyte source costs no memory.
  LongSource(std::string prefix, char fill, std::size_t count, std::string suffix)
      : prefix_(std::move(prefix)), fill_(fill), count_(count), suffix_(std::move(suffix)) {}
  std::size_t Read(std::span<char> buffer) override {
    std::size_t n = 0;
    // One call may cross from prefix to fill to suffix; the loop stops when the buffer is full or
    // every byte is given.
    while (n < buffer.size() && given_ < prefix_.size() + count_ + suffix_.size()) {
      std::size_t piece;
      if (given_ < prefix_.size()) {
        piece = std::min(buffer.size() - n, prefix_.size() - given_);
        std::memcpy(buffer.data() + n, prefix_.data() + given_, piece);
      } else if (given_ < prefix_.size() + count_) {
        piece = std::min(buffer.size() - n, prefix_.size() + count_ - given_);
        std::memset(buffer.data() + n, fill_, piece);
      } else {
        const std::size_t at = given_ - prefix_.size() - count_;
        piece = std::min(buffer.size() - n, suffix_.size() - at);
        std::memcpy(buffer.data() + n, suffix_.data() + at, piece);
      }
      n += piece;
      given_ += piece;
    }
    return n;
  }
  // Bytes handed out so far, which lets a test prove the reader stopped pulling at the bound.
  std::size_t Given() const { return given_; }

 private:
  std::string prefix_;
  char fill_;
  std::size_t count_;
  std::string suffix_;
  std::size_t given_ = 0;
};

TEST(ValueReader, NothingPastTheScanBoundIsRead) {
  const std::size_t bound = ValueReader::kMaxScanBytes;
  struct Case {
    const char* what;
    std::string prefix;
    char fill;
    std::size_t count;
    std::string suffix;
    std::vector<std::string> outcomes;
  };
  // Within the bound, a value needs its terminator, not just its last character. bound-2 blanks,
  // "1" and "\r" end exactly at the bound, so "1" is read. With bound-1 blanks the "\r" falls past
  // it, so the read fails. A file exactly the bound's size still reads to its real end.
  const Case cases[] = {
      {"a gigabyte of blanks after the first value",
       "1\r\n",
       ' ',
       std::size_t{1} << 30,
       "2\r\n",
       {"1", kFails, kFails}},
      {"a gigabyte of NULs: one over-long value",
       "1\r\n",
       '\0',
       std::size_t{1} << 30,
       "\r\n2",
       {"1", kFails, kFails}},
      {"a gigabyte inside quotes", "\"", 'x', std::size_t{1} << 30, "\",2", {kFails, kFails}},
      {"a value closed on the bound's last byte", "", ' ', bound - 2, "1\r\n2\r\n", {"1", kFails}},
      {"a value whose line end lies past the bound",
       "",
       ' ',
       bound - 1,
       "1\r\n2\r\n",
       {kFails, kFails}},
      {"a quoted value whose quote closes past the bound",
       "\"",
       ' ',
       bound - 1,
       "\",2",
       {kFails, kFails}},
      {"a file of the bound's size reads to its end",
       "",
       ' ',
       bound - 6,
       "1\r\n2\r\n",
       {"1", "2", kFails}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LongSource source(c.prefix, c.fill, c.count, c.suffix);
    ValueReader reader(&source);
    EXPECT_EQ(ReadOutcomes(reader, c.outcomes.size()), c.outcomes);
    // The reader never asks the source for more than the bound.
    EXPECT_LE(source.Given(), bound);
    // BytesLoaded counts exactly what the source handed over.
    EXPECT_EQ(reader.BytesLoaded(), source.Given());
  }
}

TEST(ToInt16, ConvertsDecimalNumbersRoundingHalfToEven) {
  struct Case {
    std::optional<std::string> value;
    std::optional<std::int16_t> result;
  };
  // Ranges apply after rounding: "32767.5" rounds up to 32768 and fails, while "-32768.5" rounds
  // to even -32768 and fits. An absent value converts to 0, but an empty or blank string fails.
  // Blanks are trimmed, tabs are not. Exponents, hex and grouping commas are rejected.
  const Case cases[] = {
      {std::nullopt, 0},
      {"0", 0},
      {"1", 1},
      {"2", 2},
      {" 1 ", 1},
      {"+3", 3},
      {"-1", -1},
      {"-0", 0},
      {"007", 7},
      {"1.", 1},
      {".6", 1},
      {"32767", 32767},
      {"-32768", -32768},
      {"0.5", 0},
      {"1.5", 2},
      {"2.5", 2},
      {"-0.5", 0},
      {"-1.5", -2},
      {"0.4999", 0},
      {"0.51", 1},
      {"2.5000001", 3},
      {"32767.49", 32767},
      {"-32768.5", -32768},
      {"00000000000000000000001", 1},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"32768", std::nullopt},
      {"-32769", std::nullopt},
      {"32767.5", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"- 1", std::nullopt},
      {"1 2", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1,5", std::nullopt},
      {"1e2", std::nullopt},
      {"0x10", std::nullopt},
      {"&H10", std::nullopt},
      {"\t1", std::nullopt},
      {"done", std::nullopt},
      {std::string("1\0", 2), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToInt16(c.value), c.result) << ::testing::PrintToString(c.value);
  }
}

}  // namespace
}  // namespace tvl::settings
