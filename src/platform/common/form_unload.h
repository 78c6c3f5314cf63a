// The unload rule every window toolkit's forms follow. A close of a form's window asks the form's
// Unload handler, which may cancel it; a close asked for while the handler runs is refused; once
// unloaded, a form stays unloaded and its window may close freely, as every window may while the
// process ends.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace tvl::platform {

class FormUnload {
 public:
  enum class Answer {
    Close,     // the window may close; nothing changed
    Keep,      // the close was cancelled, or came while the handler ran
    Unloaded,  // this close unloaded the form: its timers stop, and its toolkit is to hear of it
  };

  void OnUnload(std::function<void(std::int16_t&)> handler) { handler_ = std::move(handler); }
  bool Unloaded() const { return unloaded_; }

  // A request to close the form's window; `ending` while the process is ending.
  Answer Request(bool ending) {
    if (ending || unloaded_) return Answer::Close;
    if (asking_) return Answer::Keep;
    std::int16_t cancel = 0;
    asking_ = true;
    if (handler_) handler_(cancel);
    asking_ = false;
    if (cancel != 0) return Answer::Keep;
    unloaded_ = true;
    return Answer::Unloaded;
  }

 private:
  std::function<void(std::int16_t&)> handler_;
  bool unloaded_ = false;
  bool asking_ = false;
};

}  // namespace tvl::platform
