#include "settings/msgstart.h"

#include <array>

#include "settings/options_files.h"

namespace tvl::settings {
namespace {

using toolkit::ControlKind;
using toolkit::ControlSpec;

constexpr toolkit::Colour kPaleGrey = 0x00E0E0E0;

// The notice ends with a blank.
constexpr std::string_view kNotice =
    "Tarvolink requires an internet connecton to function. it also sends out a ping to your "
    "service provider. Some antivirus software and internet blockers may pop up a message to "
    "block this program, please change settings on those programs to allow this program to stay "
    "connected all the time and be allowed to access the internet. ";

// Front to back: the button and the check box are drawn over both labels, and Label1's text over
// Label2, the plain panel behind everything.
constexpr std::array kControls{
    ControlSpec{.name = "Command1",
                .kind = ControlKind::CommandButton,
                .text = "close",
                .left = 1320,
                .top = 2040,
                .width = 1575,
                .height = 375,
                .tabIndex = 0},
    ControlSpec{.name = "Check1",
                .kind = ControlKind::CheckBox,
                .text = "do not show message again.",
                .left = 120,
                .top = 1560,
                .width = 3975,
                .height = 315,
                .backColour = kPaleGrey,
                .tabIndex = 1,
                .value = 0},
    ControlSpec{.name = "Label1",
                .kind = ControlKind::Label,
                .text = kNotice,
                .left = 120,
                .top = 120,
                .width = 3615,
                .height = 1575,
                .transparent = true},
    ControlSpec{.name = "Label2",
                .kind = ControlKind::Label,
                .text = "",
                .left = 0,
                .top = 120,
                .width = 4095,
                .height = 2415,
                .accessible = false},
};

constexpr toolkit::FormSpec kNoticeWindow{
    .name = "msgstart",
    .caption = "please read! (Tarvolink)",
    .clientWidth = 4170,
    .clientHeight = 2565,
    .backColour = kPaleGrey,
    .border = toolkit::BorderStyle::FixedDialog,
    .controlBox = false,
    .minButton = false,
    .maxButton = false,
    .showInTaskbar = false,
    .centreOnScreen = true,
    .controls = kControls,
};

}  // namespace

const toolkit::FormSpec& NoticeWindowSpec() { return kNoticeWindow; }

msgstart::msgstart(toolkit::Toolkit& toolkit) : toolkit_(toolkit) {}

void msgstart::Show() {
  form_ = toolkit_.CreateForm(NoticeWindowSpec());
  form_->Get<toolkit::CommandButton>("Command1").OnClick([this] { Command1_Click(); });
  form_->Show();
}

void msgstart::BringToFront() {
  if (form_) form_->BringToFront();
}

void msgstart::Command1_Click() {
  if (!form_) return;
  if (form_->Get<toolkit::CheckBox>("Check1").Value() == 1) {
    if (const Status written = WriteNoticeMarker("done"); !written) {
      // The notice stays open, so the user can try again or close it without the tick.
      toolkit_.MsgBox(written.Error(), toolkit::vbExclamation);
      return;
    }
  }
  form_->Unload();
  // The form goes last: this may run inside its own button's click.
  form_.reset();
}

}  // namespace tvl::settings
