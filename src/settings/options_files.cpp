#include "settings/options_files.h"

#include <optional>
#include <string>

#include "platform/files.h"
#include "settings/number_conversion.h"
#include "settings/value_reader.h"

namespace tvl::settings {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// A number line: the sign's place (a blank, or the minus sign), the digits, one blank, CR LF.
std::string NumberLine(std::int16_t value) {
  std::string line = value < 0 ? std::string() : std::string(" ");
  line += std::to_string(value);
  line += ' ';
  line += kLineEnd;
  return line;
}

// A text line: the text unchanged, without quotes, then CR LF.
std::string TextLine(std::string_view text) {
  std::string line(text);
  line += kLineEnd;
  return line;
}

class FileSource : public ByteSource {
 public:
  explicit FileSource(platform::InputFile& file) : file_(file) {}
  std::size_t Read(std::span<char> buffer) override { return file_.Read(buffer); }

 private:
  platform::InputFile& file_;
};

Status Replace(std::string_view file, std::string_view what, std::string_view bytes) {
  if (const Status replaced = platform::ReplaceFileContents(file, bytes); !replaced) {
    // The whole path: the user may not know which folder the program was started in.
    return Failure{"Could not save the " + std::string(what) + " \"" + platform::FullPath(file) +
                   "\": " + replaced.Error()};
  }
  return {};
}

void SetFromHolder(const ValueHolder& holder, toolkit::CheckBox& box) {
  // A value that does not convert, or one the box refuses, leaves the box as it was.
  if (const auto value = ToInt16(holder)) box.SetValue(*value);
}

}  // namespace

void RestoreOptions(ValueHolder& holder, toolkit::CheckBox& Check2, toolkit::CheckBox& Check1) {
  std::optional<platform::InputFile> file = platform::InputFile::Open(kSettingsFile);
  std::optional<FileSource> source;
  if (file) source.emplace(*file);
  ValueReader reader(source ? &*source : nullptr);

  reader.ReadInto(holder);
  SetFromHolder(holder, Check2);
  reader.ReadInto(holder);
  SetFromHolder(holder, Check1);
  // Values 3 and 4 go to a scratch value of their own and are dropped.
  ValueHolder scratch;
  reader.ReadInto(scratch);
  reader.ReadInto(scratch);
}

bool NoticeDue(ValueHolder& holder) {
  std::optional<platform::InputFile> file = platform::InputFile::Open(kMarkerFile);
  std::optional<FileSource> source;
  if (file) source.emplace(*file);
  ValueReader reader(source ? &*source : nullptr);

  reader.ReadInto(holder);
  return !(holder && *holder == "done");
}

Status SaveOptions(std::int16_t check2Value, std::int16_t check1Value) {
  const std::string bytes =
      NumberLine(check2Value) + NumberLine(check1Value) + TextLine("1") + TextLine("1");
  return Replace(kSettingsFile, "settings file", bytes);
}

Status WriteNoticeMarker(std::string_view text) {
  return Replace(kMarkerFile, "notice marker file", TextLine(text));
}

}  // namespace tvl::settings
