/*
 * Builds the fake toolkit's forms, and the controls that do more than hold plain properties. A
 * form makes its controls from its spec through MakeControl. It enters the toolkit's list of live
 * forms and leaves it when destroyed, so handle lookups reach only living forms' picture boxes.
 * Timers move only when tests run them on the toolkit's clock, and every fake handle comes from
 * one shared counter. Form actions record what tests read and run any attached handler.
 */
#include "support/fake_toolkit.h"

#include <algorithm>

namespace tvl::test {

namespace {

// Kinds without a case fall through to a plain FakeControl that has only a name, an index and
// visibility. A timer gets the toolkit as its clock.
std::unique_ptr<FakeControl> MakeControl(const toolkit::ControlSpec& spec,
                                         const toolkit::Toolkit& toolkit) {
  using toolkit::ControlKind;
  switch (spec.kind) {
    case ControlKind::Label:
      return std::make_unique<FakeLabel>(spec);
    case ControlKind::CheckBox:
      return std::make_unique<FakeCheckBox>(spec);
    case ControlKind::OptionButton:
      return std::make_unique<FakeOptionButton>(spec);
    case ControlKind::TextBox:
      return std::make_unique<FakeTextBox>(spec);
    case ControlKind::CommandButton:
      return std::make_unique<FakeCommandButton>(spec);
    case ControlKind::Timer:
      return std::make_unique<FakeTimer>(spec, toolkit);
    case ControlKind::Menu:
      return std::make_unique<FakeMenuItem>(spec);
    case ControlKind::PictureBox:
      return std::make_unique<FakePictureBox>(spec);
    case ControlKind::ImageList:
      return std::make_unique<FakeImageList>(spec);
  }
  return std::make_unique<FakeControl>(spec);
}

}  // namespace

FakeTimer::FakeTimer(const toolkit::ControlSpec& spec, const toolkit::Toolkit& clock)
    : FakeControl(spec), clock_(clock), enabled_(false) {
  // enabled_ starts false, so SetEnabled sees a switch on and arms the first due time one interval
  // after the clock's now.
  SetEnabled(spec.enabled);
}

void FakeTimer::SetEnabled(bool enabled) {
  // Only a switch from off to on arms a due time. Enabling a timer that is already enabled keeps
  // its schedule.
  if (enabled && !enabled_) due_ = clock_.Now() + std::chrono::milliseconds(Interval());
  enabled_ = enabled;
}

void FakeTimer::SetNextTick(std::optional<std::chrono::milliseconds> delay) {
  // A re-arm while disabled is ignored. No delay leaves the timer armed for none until it is next
  // enabled.
  if (!enabled_) return;
  due_.reset();
  if (delay) due_ = clock_.Now() + *delay;
}

int FakeTimer::RunUntil(std::chrono::steady_clock::time_point& now, TimePoint end) {
  int ticks = 0;
  while (enabled_ && due_ && *due_ <= end) {
    now = std::max(now, *due_);
    const TimePoint handedOut = now;
    *due_ += std::chrono::milliseconds(Interval());
    // Missed due times do not pile up. With interval 100, due at 100 and the clock already at 350,
    // the next tick is due at 450, not 200.
    if (*due_ < handedOut) due_ = handedOut + std::chrono::milliseconds(Interval());
    ++ticks;
    Tick();
  }
  // A handler may have moved the clock past end; max keeps the later time.
  now = std::max(now, end);
  return ticks;
}

// One counter serves every fake handle of every form and control, so objects get distinct handles.
std::uint32_t NextFakeHandle() {
  static std::uint32_t next = 0x1000;
  return ++next;
}

// Twips become pixels at 15 per pixel, so a spec width of 480 gives 32. A missing or non-positive
// size gives 32.
FakePictureBox::FakePictureBox(const toolkit::ControlSpec& spec, std::string name)
    : FakeControl(spec),
      name_(name.empty() ? std::string(spec.name) : std::move(name)),
      width_(spec.width > 0 ? spec.width / 15 : 32),
      height_(spec.height > 0 ? spec.height / 15 : 32),
      hWnd_(NextFakeHandle()),
      hdc_(NextFakeHandle()) {
  Restart();
}

void FakePictureBox::Restart() {
  image_ = platform::Bitmap(width_, height_);
  // The screen is copied before the picture is drawn, so it starts blank. Anything drawn earlier
  // on either bitmap is lost.
  screen_ = image_;
  if (picture_.image) platform::DrawOver(image_, *picture_.image, 0, 0);
}

void FakePictureBox::SetPicture(const toolkit::Picture& picture) {
  picture_ = picture;
  // With AutoSize on, the box takes the picture's size before the bitmaps are rebuilt.
  if (autoSize_ && !picture_.Empty()) {
    width_ = picture_.image->width;
    height_ = picture_.image->height;
  }
  Restart();
}

void FakePictureBox::SetAutoSize(bool on) {
  autoSize_ = on;
  // Switching AutoSize on reapplies the current picture, so the box resizes at once.
  if (on && !picture_.Empty()) SetPicture(picture_);
}

toolkit::Picture FakePictureBox::Image() const {
  // Each call copies the persistent image under a new handle.
  return {NextFakeHandle(), std::make_shared<const platform::Bitmap>(image_)};
}

void FakeImageList::Add(int index, std::string_view key, const toolkit::Picture& picture) {
  // The index is 1-based, and Count()+1 appends: with two images, 3 appends and 4 throws.
  if (index < 1 || index > Count() + 1) throw toolkit::ToolkitError("index out of bounds");
  if (picture.Empty()) throw toolkit::ToolkitError("invalid picture");
  for (const auto& entry : images_) {
    if (entry.first == key) throw toolkit::ToolkitError("key is not unique");
  }
  // The picture is stored scaled to the list's square size, which is 32 when the spec gives none.
  images_.insert(
      images_.begin() + (index - 1),
      {std::string(key), platform::ScaleNearest(*picture.image, ImageSize(), ImageSize())});
  ++adds;
}

toolkit::Picture FakeImageList::ExtractIcon(std::string_view key) {
  for (const auto& entry : images_) {
    // The first entry with the key wins, and each extraction is a new copy under a new handle.
    if (entry.first == key) {
      return {NextFakeHandle(), std::make_shared<const platform::Bitmap>(entry.second)};
    }
  }
  throw toolkit::ToolkitError("element not found");
}

FakeForm::FakeForm(FakeToolkit& toolkit, const toolkit::FormSpec& spec)
    : icon(toolkit::Picture{NextFakeHandle(),
                            std::make_shared<const platform::Bitmap>(32, 32, kFakeIconColour)}),
      toolkit_(toolkit),
      spec_(spec) {
  // Registering lets the toolkit's handle lookups reach this form's picture boxes; the destructor
  // undoes it.
  for (const auto& control : spec.controls) controls_.push_back(MakeControl(control, toolkit));
  toolkit_.forms.push_back(this);
}

FakeForm::~FakeForm() { std::erase(toolkit_.forms, this); }

void FakeForm::Show() {
  visible_ = true;
  ++shows_;
  // Every Show counts and is recorded, even on a form already visible; Hide records nothing.
  toolkit_.appearances.push_back("show " + std::string(Name()));
  if (visibleChange_) visibleChange_();
}

void FakeForm::Hide() {
  visible_ = false;
  if (visibleChange_) visibleChange_();
}

void FakeForm::BringToFront() {
  // Bringing a hidden form to the front records nothing.
  if (visible_) toolkit_.appearances.push_back("front " + std::string(Name()));
}

void FakeForm::SetWindowState(int state) {
  // The resize handler runs only on a real change of state.
  if (state == state_) return;
  state_ = state;
  if (resize_) resize_();
}

void FakeForm::Unload() {
  std::int16_t cancel = 0;
  // A handler cancels by setting a nonzero value, and the form then stays loaded and visible as it
  // was.
  if (unload_) unload_(cancel);
  if (cancel != 0) return;
  visible_ = false;
  unloaded_ = true;
}

void FakeForm::PopupMenu(std::string_view menuName) {
  // The menu is recorded before the handler runs, so the handler already sees it in popups.
  popups.emplace_back(menuName);
  if (onPopup) onPopup(menuName);
}

toolkit::Control* FakeForm::Find(std::string_view name, int index) {
  for (auto& control : controls_) {
    // Both name and index must match.
    if (control->Name() == name && control->Index() == index) return control.get();
  }
  return nullptr;
}

toolkit::Control& FakeForm::Add(std::unique_ptr<FakeControl> control) {
  controls_.push_back(std::move(control));
  return *controls_.back();
}

toolkit::PictureBox& FakeForm::AddPictureBox(std::string_view name) {
  // The failure comes before anything is added.
  if (refuseAddPictureBox) throw toolkit::ToolkitError("out of memory");
  auto box = std::make_unique<FakePictureBox>(
      toolkit::ControlSpec{.kind = toolkit::ControlKind::PictureBox, .visible = true},
      std::string(name));
  // The reference is taken before ownership moves to the form, which keeps the box alive.
  auto& added = *box;
  Add(std::move(box));
  return added;
}

toolkit::Picture FakeForm::Icon() const {
  if (!icon) throw toolkit::ToolkitError("no icon");
  return *icon;
}

FakePictureBox* FakeForm::FindPictureBox(std::uint32_t hWnd, std::uint32_t hdc) {
  for (auto& control : controls_) {
    auto* box = dynamic_cast<FakePictureBox*>(control.get());
    // A zero argument matches nothing, so a lookup by one handle ignores the other.
    if (box != nullptr && ((hWnd != 0 && box->HWnd() == hWnd) || (hdc != 0 && box->HDC() == hdc))) {
      return box;
    }
  }
  return nullptr;
}

FakePictureBox* FakeToolkit::FindPictureBox(std::uint32_t hWnd) {
  for (FakeForm* form : forms) {
    if (FakePictureBox* box = form->FindPictureBox(hWnd)) return box;
  }
  return nullptr;
}

platform::Bitmap* FakeToolkit::DeviceContextImage(std::uint32_t hdc) {
  for (FakeForm* form : forms) {
    // What is returned depends on AutoRedraw: the persistent image, or the screen, which keeps
    // nothing.
    if (FakePictureBox* box = form->FindPictureBox(0, hdc)) return box->DrawingTarget();
  }
  return nullptr;
}

std::unique_ptr<toolkit::Form> FakeToolkit::CreateForm(const toolkit::FormSpec& spec) {
  return std::make_unique<FakeForm>(*this, spec);
}

}  // namespace tvl::test
