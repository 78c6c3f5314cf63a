#include "support/fake_toolkit.h"

#include <algorithm>

namespace tvl::fake {

namespace {

std::unique_ptr<FakeControl> MakeControl(const toolkit::ControlSpec& spec) {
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
      return std::make_unique<FakeTimer>(spec);
    case ControlKind::Menu:
      return std::make_unique<FakeMenuItem>(spec);
    case ControlKind::PictureBox:
    case ControlKind::ImageList:
      return std::make_unique<FakeControl>(spec);
  }
  return std::make_unique<FakeControl>(spec);
}

}  // namespace

FakeForm::FakeForm(FakeToolkit& toolkit, const toolkit::FormSpec& spec)
    : toolkit_(toolkit), spec_(spec) {
  for (const auto& control : spec.controls) controls_.push_back(MakeControl(control));
  toolkit_.forms.push_back(this);
}

FakeForm::~FakeForm() { std::erase(toolkit_.forms, this); }

void FakeForm::Show() {
  visible_ = true;
  ++shows_;
}

void FakeForm::SetWindowState(int state) {
  if (state == state_) return;
  state_ = state;
  if (resize_) resize_();
}

void FakeForm::Unload() {
  std::int16_t cancel = 0;
  if (unload_) unload_(cancel);
  if (cancel != 0) return;
  visible_ = false;
  unloaded_ = true;
}

void FakeForm::PopupMenu(std::string_view menuName) {
  popups.emplace_back(menuName);
  if (onPopup) onPopup(menuName);
}

toolkit::Control* FakeForm::Find(std::string_view name, int index) {
  for (auto& control : controls_) {
    if (control->Name() == name && control->Index() == index) return control.get();
  }
  return nullptr;
}

toolkit::Control& FakeForm::Add(std::unique_ptr<FakeControl> control) {
  controls_.push_back(std::move(control));
  return *controls_.back();
}

std::unique_ptr<toolkit::Form> FakeToolkit::CreateForm(const toolkit::FormSpec& spec) {
  return std::make_unique<FakeForm>(*this, spec);
}

}  // namespace tvl::fake
