// How our own functions report a failure.
//
// The rule: a function of ours that can fail returns Result<T> (Status when there is no value to
// give): its value on success, else the reason it failed, in words fit to show the user where the
// caller shows one (messages keep their exact texts through every layer). Results are
// [[nodiscard]], so a failure cannot be dropped unseen. std::optional is only for a value that
// may be absent as an ordinary answer with no reason to tell (a file that is not there, a text
// that is no number).
//
// Not under this rule, on purpose:
//  - the platform calls that stand for Windows calls (IcmpSendEcho, GetComputerNameA,
//    Shell_NotifyIconA...) keep their numeric results, so both builds read alike;
//  - the window toolkit's operations throw ToolkitError, the run-time error of one statement of
//    the form code, which Attempt() (platform/toolkit.h) abandons in the load sequence;
//  - inside one platform source, the helpers right beside the system calls pass on the system's
//    own error number (errno), since their callers decide by it; what leaves the file is a Result.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tvl {

// Why something failed: the text the user is shown.
struct Failure {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  // Both convert implicitly, so a function returns its value or Failure{reason} as it is.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool Ok() const { return state_.index() == 0; }
  explicit operator bool() const { return Ok(); }

  // The value; only when Ok().
  T& Value() & { return std::get<0>(state_); }
  const T& Value() const& { return std::get<0>(state_); }
  T&& Value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }
  T& operator*() & { return Value(); }
  const T& operator*() const& { return Value(); }

  // The reason; the empty text when Ok().
  const std::string& Error() const {
    static const std::string none;
    return Ok() ? none : std::get<1>(state_).message;
  }

 private:
  std::variant<T, Failure> state_;
};

// The result of a function that gives no value: success, or the reason it failed.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : error_(std::move(failure.message)), ok_(false) {}

  bool Ok() const { return ok_; }
  explicit operator bool() const { return Ok(); }

  // The reason; the empty text when Ok().
  const std::string& Error() const { return error_; }

 private:
  std::string error_;
  bool ok_ = true;
};

using Status = Result<void>;

}  // namespace tvl
