/*
 * Describes the main window as compile-time data: its frame, one ordered table of controls, and
 * texts built by joining shared pieces. MainWindowSpec() hands that description to the toolkit.
 * Once a form is made from it, MainWindowProbeFields() and MainWindowLights() find controls on
 * that form by name, and Text3 also by index, so the probe and the ticker can write into them. The
 * lookups and the table must agree on every name and index, since nothing else links them. The
 * table's order decides which of two overlapping controls is drawn in front.
 */
#include "app/frmmain_layout.h"

#include <array>
#include <initializer_list>

namespace tvl::app {
namespace {

using toolkit::ControlKind;
using toolkit::ControlSpec;

// Label1's text. Label1 is the box at the top right (left 3960, 3375 wide, 735 high), beside the
// 3975-wide banner picture.
constexpr std::string_view kLabel1 =
    "Tarvolink program keeps your connection fast and usable even on laptops with cellphone "
    "connections. ";

// Label6's text, in a 4215 by 2055 box from top 2880. Command4 comes earlier in the table, so it
// is drawn over the strip of this box from top 4680 down to 4935, right of left 3960.
constexpr std::string_view kLabel6 =
    "This program automatically configures and optimizes your Internet for fast response on "
    "specialized networks such as G2 or G3 cell phone systems.  Pages are more likely to load "
    "completely and network services such as messaging (MSN, yahoo, aol) are more likely to stay "
    "connected with this program. With no need to redial, and constant monitoring and "
    "optimization of IP/ TCP routes connections can be between 4 to 10 times faster!";

// Texts joined at compile time, so that the maker's host is written in one place.
template <std::size_t N>
struct JoinedText {
  // Holds exactly N characters and no terminating NUL, so View() can cover the whole array.
  std::array<char, N> chars{};
  // The view points into this object's array and is valid only as long as the object lives; the
  // constants built below live for the whole program.
  constexpr std::string_view View() const { return {chars.data(), N}; }
};

// N must equal the total length of the parts. View() always spans all N characters, so an N larger
// than the parts leaves NUL characters at the end of the text.
template <std::size_t N>
constexpr JoinedText<N> Join(std::initializer_list<std::string_view> parts) {
  // Every character starts as NUL through the member's {} initialiser, and that is what remains
  // past the end of the parts.
  JoinedText<N> out;
  std::size_t at = 0;
  // Parts are copied back to back in list order, with no separator.
  for (std::string_view part : parts) {
    for (char c : part) out.chars[at++] = c;
  }
  return out;
}

// 29 characters, the leading blank included.
constexpr std::string_view kSupportHeading = " Company support information:";
constexpr std::string_view kThirtyEightBlanks = "                                      ";
// kLabel7Text's size is written with the literal 38. This check holds the blanks actually joined
// to that count, so editing the blanks alone fails to compile.
static_assert(kThirtyEightBlanks.size() == 38);

// " Company support information:", 38 blanks, then the maker's address.
constexpr auto kLabel7Text = Join<kSupportHeading.size() + 38 + kMakerHost.size()>(
    {kSupportHeading, kThirtyEightBlanks, kMakerHost});
// Worked size: 29 heading characters plus 38 blanks make 67, then the host's characters. Label7
// shows all of them in a 3375 by 495 box with a single border.
constexpr std::string_view kLabel7 = kLabel7Text.View();

constexpr std::string_view kScheme = "http://";
constexpr std::string_view kProductPath = "/TVL.html";
// 7 scheme characters, then the host, then 9 path characters, joined in that order with nothing
// between them.
constexpr auto kProductPageUrl = Join<kScheme.size() + kMakerHost.size() + kProductPath.size()>(
    {kScheme, kMakerHost, kProductPath});

// Front to back: where two controls overlap, the earlier row is drawn in front.
constexpr std::array kControls{
    ControlSpec{.name = "Command4",
                .kind = ControlKind::CommandButton,
                .left = 3960,
                .top = 4680,
                .width = 3255,
                .height = 1575,
                .graphical = true,
                .picture = "product.jpg",
                .tabIndex = 19,
                .accessibleName = "Open the product page",
                .accessibleDescription = "Opens the maker's product page in the web browser"},
    ControlSpec{.name = "Option5",
                .kind = ControlKind::OptionButton,
                .left = 1920,
                .top = 3960,
                .width = 255,
                .height = 255,
                .backColour = kGreen,
                .graphical = true,
                .tabIndex = 18,
                .accessibleName = "Activity light 5"},
    ControlSpec{.name = "Option4",
                .kind = ControlKind::OptionButton,
                .left = 1560,
                .top = 3960,
                .width = 255,
                .height = 255,
                .backColour = kDarkGrey,
                .graphical = true,
                .tabIndex = 17,
                .accessibleName = "Activity light 4"},
    ControlSpec{.name = "Option3",
                .kind = ControlKind::OptionButton,
                .left = 1200,
                .top = 3960,
                .width = 255,
                .height = 255,
                .backColour = kDarkGrey,
                .graphical = true,
                .tabIndex = 16,
                .accessibleName = "Activity light 3"},
    ControlSpec{.name = "Option2",
                .kind = ControlKind::OptionButton,
                .left = 840,
                .top = 3960,
                .width = 255,
                .height = 255,
                .backColour = kDarkGrey,
                .graphical = true,
                .tabIndex = 15,
                .accessibleName = "Activity light 2"},
    ControlSpec{.name = "Option1",
                .kind = ControlKind::OptionButton,
                .left = 480,
                .top = 3960,
                .width = 255,
                .height = 255,
                .backColour = kDarkGrey,
                .graphical = true,
                .tabIndex = 14,
                .accessibleName = "Activity light 1"},
    ControlSpec{.name = "Text1",
                .kind = ControlKind::TextBox,
                .text = "Text1",
                .left = 480,
                .top = 6360,
                .width = 2295,
                .height = 375,
                .tabIndex = 13,
                .accessibleName = "Probe address"},
    ControlSpec{.name = "Command3",
                .kind = ControlKind::CommandButton,
                .text = "Command3",
                .left = 5040,
                .top = 6720,
                .width = 1455,
                .height = 1095,
                .visible = false,
                .tabIndex = 12},
    ControlSpec{.name = "Text3",
                .index = 5,
                .kind = ControlKind::TextBox,
                .text = "Text1",
                .left = 2760,
                .top = 7440,
                .width = 2295,
                .height = 375,
                .tabIndex = 11,
                .accessibleName = "Probe result 6: data pointer"},
    ControlSpec{.name = "Text3",
                .index = 4,
                .kind = ControlKind::TextBox,
                .text = "Text1",
                .left = 2760,
                .top = 7080,
                .width = 2295,
                .height = 375,
                .tabIndex = 10,
                .accessibleName = "Probe result 5: reply data"},
    ControlSpec{.name = "Text3",
                .index = 3,
                .kind = ControlKind::TextBox,
                .text = "Text1",
                .left = 2760,
                .top = 6720,
                .width = 2295,
                .height = 375,
                .tabIndex = 9,
                .accessibleName = "Probe result 4: data size"},
    ControlSpec{.name = "Text3",
                .index = 2,
                .kind = ControlKind::TextBox,
                .text = "Text1",
                .left = 480,
                .top = 7440,
                .width = 2295,
                .height = 375,
                .tabIndex = 8,
                .accessibleName = "Probe result 3: round-trip time"},
    ControlSpec{.name = "Text3",
                .index = 1,
                .kind = ControlKind::TextBox,
                .text = "Text1",
                .left = 480,
                .top = 7080,
                .width = 2295,
                .height = 375,
                .tabIndex = 7,
                .accessibleName = "Probe result 2: reply address"},
    ControlSpec{.name = "Text3",
                .index = 0,
                .kind = ControlKind::TextBox,
                .text = "Text1",
                .left = 480,
                .top = 6720,
                .width = 2295,
                .height = 375,
                .tabIndex = 6,
                .accessibleName = "Probe result 1: status"},
    ControlSpec{.name = "Text2",
                .kind = ControlKind::TextBox,
                .text = "Text1",
                .left = 2760,
                .top = 6360,
                .width = 2295,
                .height = 375,
                .tabIndex = 5,
                .accessibleName = "Probe payload"},
    ControlSpec{.name = "Timer1", .kind = ControlKind::Timer, .interval = 100, .enabled = true},
    ControlSpec{.name = "Command2",
                .kind = ControlKind::CommandButton,
                .text = "close",
                .left = 2280,
                .top = 5040,
                .width = 1455,
                .height = 375,
                .tabIndex = 2},
    ControlSpec{.name = "Command1",
                .kind = ControlKind::CommandButton,
                .text = "set all to defaults",
                .left = 720,
                .top = 5040,
                .width = 1455,
                .height = 375,
                .tabIndex = 1},
    ControlSpec{.name = "Picture1",
                .kind = ControlKind::PictureBox,
                .left = 0,
                .top = 0,
                .width = 3975,
                .height = 1935,
                .picture = "banner.jpg",
                .tabIndex = 0,
                .accessibleName = "Tarvolink banner"},
    ControlSpec{.name = "Label14",
                .kind = ControlKind::Label,
                .text = "Label14",
                .left = 3840,
                .top = 1920,
                .width = 135,
                .height = 15,
                .container = "Picture1",
                .accessible = false},
    ControlSpec{.name = "Check2",
                .kind = ControlKind::CheckBox,
                .text = "hide at startup.",
                .left = 0,
                .top = 1920,
                .width = 1575,
                .height = 375,
                .backColour = kLightGrey,
                .tabIndex = 4},
    ControlSpec{.name = "Check1",
                .kind = ControlKind::CheckBox,
                .text = "Enable fast connection .",
                .left = 120,
                .top = 2520,
                .width = 2775,
                .height = 2175,
                .backColour = kDarkGrey,
                .tabIndex = 3},
    ControlSpec{.name = "Label12",
                .kind = ControlKind::Label,
                .text = "Label12",
                .left = 360,
                .top = 2520,
                .width = 2295,
                .height = 735,
                .accessible = false},
    ControlSpec{.name = "Label11",
                .kind = ControlKind::Label,
                .text = "normal user",
                .left = 5160,
                .top = 2280,
                .width = 1695,
                .height = 375,
                .transparent = true,
                .labelledBy = "Label9"},
    ControlSpec{.name = "Label10",
                .kind = ControlKind::Label,
                .text = "local computer",
                .left = 3120,
                .top = 2280,
                .width = 1695,
                .height = 375,
                .transparent = true,
                .labelledBy = "Label8"},
    ControlSpec{.name = "Label9",
                .kind = ControlKind::Label,
                .text = "logged in user:",
                .left = 5040,
                .top = 2040,
                .width = 1935,
                .height = 735,
                .backColour = kLightGrey,
                .singleBorder = true},
    ControlSpec{.name = "Label8",
                .kind = ControlKind::Label,
                .text = "Computer system running:",
                .left = 3000,
                .top = 2040,
                .width = 1935,
                .height = 735,
                .backColour = kLightGrey,
                .singleBorder = true},
    ControlSpec{.name = "Label7",
                .kind = ControlKind::Label,
                .text = kLabel7,
                .left = 3960,
                .top = 1440,
                .width = 3375,
                .height = 495,
                .backColour = kLightGrey,
                .singleBorder = true},
    ControlSpec{.name = "Label6",
                .kind = ControlKind::Label,
                .text = kLabel6,
                .left = 3000,
                .top = 2880,
                .width = 4215,
                .height = 2055,
                .backColour = kLightGrey},
    ControlSpec{.name = "ImageList1", .kind = ControlKind::ImageList, .imageSize = 32},
    ControlSpec{.name = "Label1",
                .kind = ControlKind::Label,
                .text = kLabel1,
                .left = 3960,
                .top = 0,
                .width = 3375,
                .height = 735,
                .backColour = kLightGrey,
                .singleBorder = true},
    // The tray's popup menu: the top-level entry is invisible, so the window has no menu bar.
    ControlSpec{.name = "mnuPopup", .kind = ControlKind::Menu, .text = "PopUp", .visible = false},
    ControlSpec{.name = "SEP01", .kind = ControlKind::Menu, .text = "-", .container = "mnuPopup"},
    ControlSpec{.name = "mnuRestore",
                .kind = ControlKind::Menu,
                .text = "&Restore Window",
                .container = "mnuPopup"},
    ControlSpec{
        .name = "mnuExit", .kind = ControlKind::Menu, .text = "&Exit", .container = "mnuPopup"},
};

// The client area is 7260 by 6345. Text1, Text2, the six Text3 boxes and Command3 all have a top
// of 6360 or more, so each lies below that client height; the probe still reads and writes them
// through the lookups below. Overlaps are resolved by kControls' order: Check1 fully covers
// Label12. Label10 and Label11 are transparent and sit in front of the bordered Label8 and Label9
// boxes they lie within.
constexpr toolkit::FormSpec kMainWindow{
    .name = "frmmain",
    .caption = kMainCaption,
    .clientWidth = 7260,
    .clientHeight = 6345,
    .backColour = kLightGrey,
    .border = toolkit::BorderStyle::FixedSingle,
    .controlBox = false,
    .minButton = false,
    .maxButton = false,
    .showInTaskbar = true,
    .centreOnScreen = false,
    .icon = "frmmain.ico",
    .controls = kControls,
};

}  // namespace

// Returns a reference to the namespace-scope constant, so the spec, its control table and every
// text it points at last for the whole program. Each call gives the same object.
const toolkit::FormSpec& MainWindowSpec() { return kMainWindow; }

// The view points into kProductPageUrl's static array, which holds no terminating NUL. Pass it on
// as a view, or copy it into a string before handing it to a call that expects a NUL-terminated
// text.
std::string_view ProductPageUrl() { return kProductPageUrl.View(); }

// Each Get looks a control up by name, and for Text3 also by index, on the given form. The fields
// refer into that form, so they are valid only while it lives. Text3 indexes 0 to 5 fill the array
// in order, matching the order in which ProbeRun writes them: status, reply address, round-trip
// time, data size, reply data, data pointer.
keepalive::ProbeFields MainWindowProbeFields(toolkit::Form& form) {
  // Takes the control's address, because ProbeFields holds the six result boxes as pointers while
  // it holds Text1 and Text2 as references.
  auto text3 = [&form](int index) { return &form.Get<toolkit::TextBox>("Text3", index); };
  return {form.Get<toolkit::TextBox>("Text1"),
          form.Get<toolkit::TextBox>("Text2"),
          {text3(0), text3(1), text3(2), text3(3), text3(4), text3(5)}};
}

// Option1 to Option5 sit on one row at top 3960, at left 480, 840, 1200, 1560 and 1920: 360 apart,
// each 255 wide. This order therefore runs left to right. The table starts Option5 green and the
// other four dark grey.
keepalive::Lights MainWindowLights(toolkit::Form& form) {
  // These are pointers into the form, valid only while the form lives.
  auto option = [&form](std::string_view name) { return &form.Get<toolkit::OptionButton>(name); };
  return {option("Option1"), option("Option2"), option("Option3"), option("Option4"),
          option("Option5")};
}

}  // namespace tvl::app
