#include "app/frmmain.h"

#include "app/frmmain_layout.h"
#include "identity/names.h"

namespace tvl::app {

using toolkit::Attempt;

frmmain::frmmain(Services services)
    : services_(services),
      form_(services.toolkit.CreateForm(MainWindowSpec())),
      Check1_(form_->Get<toolkit::CheckBox>("Check1")),
      Check2_(form_->Get<toolkit::CheckBox>("Check2")),
      Timer1_(form_->Get<toolkit::Timer>("Timer1")),
      Label10_(form_->Get<toolkit::Label>("Label10")),
      Label11_(form_->Get<toolkit::Label>("Label11")),
      lights_(MainWindowLights(*form_)),
      probeFields_(MainWindowProbeFields(*form_)),
      pacer_({keepAlive, rnd_, Check1_, lights_, Timer1_, services.toolkit,
              [this] { Command3_Click(); }}) {
  Timer1_.OnTimer([this] { Timer1_Timer(); });
  Check1_.OnChange([this] { pacer_.OptionChanged(); });
  form_->OnVisibleChange([this] { pacer_.SetWatched(form_->Visible()); });
  form_->Get<toolkit::CommandButton>("Command1").OnClick([this] { Command1_Click(); });
  form_->Get<toolkit::CommandButton>("Command2").OnClick([this] { Command2_Click(); });
  form_->Get<toolkit::CommandButton>("Command3").OnClick([this] { Command3_Click(); });
  form_->Get<toolkit::CommandButton>("Command4").OnClick([this] { Command4_Click(); });
  form_->Get<toolkit::MenuItem>("mnuRestore").OnClick([this] { mnuRestore_Click(); });
  form_->Get<toolkit::MenuItem>("mnuExit").OnClick([this] { mnuExit_Click(); });
  form_->OnResize([this] { Form_Resize(); });
  form_->OnUnload([this](std::int16_t& cancel) { Form_Unload(cancel); });
  Form_Load();
}

frmmain::~frmmain() = default;

void frmmain::Form_Load() {
  // 1. Single instance: a second start ends here, before anything is shown or read.
  if (services_.process.AnotherInstanceRuns()) {
    endedAtLoad_ = true;
    pacer_.SetEnabled(false);
    services_.process.EndProcessNow();
    return;
  }

  // 2. Activity lights off.
  for (toolkit::OptionButton* light : lights_) light->SetBackColour(keepalive::kLightDark);

  // From here on every statement that fails is passed over.
  settings::ValueHolder holder;
  LoadStep3_ComputerName();
  LoadStep4_UserName();
  LoadStep5_Options(holder);
  Attempt([&] { services_.toolkit.DoEvents(); });  // 6. pending window events run once
  // The session may have ended the program meanwhile (the window was unloaded): the end stands,
  // and nothing that would outlive the window (notice, icon, ticker) is started.
  if (unloaded_) return;
  LoadStep7_Notice(holder);
  LoadSteps8To13_Tray();
  Attempt([&] { pacer_.SetEnabled(true); });  // 14.
}

void frmmain::LoadStep3_ComputerName() {
  std::string name;
  Attempt([&] { name = identity::LocalComputerName(services_.system).value(); });
  Attempt([&] {
    if (!name.empty()) Label10_.SetCaption(name);
  });
}

void frmmain::LoadStep4_UserName() {
  std::string name;
  Attempt([&] { name = identity::LoggedInUserName(services_.system); });
  Attempt([&] {
    if (!name.empty()) Label11_.SetCaption(name);
  });
}

void frmmain::LoadStep5_Options(settings::ValueHolder& holder) {
  Attempt([&] { settings::RestoreOptions(holder, Check2_, Check1_); });
}

void frmmain::LoadStep7_Notice(settings::ValueHolder& holder) {
  bool due = false;
  Attempt([&] { due = settings::NoticeDue(holder); });
  Attempt([&] {
    if (!due) return;
    notice_ = std::make_unique<settings::msgstart>(services_.toolkit);
    notice_->Show();
  });
}

void frmmain::LoadSteps8To13_Tray() {
  // 8. The tray icon object; of its events the window handles the right-button release.
  Attempt([&] {
    SysTray = std::make_unique<tray::CSysTray>(
        services_.toolkit, services_.shell, services_.images,
        [this] { return dynamic_cast<toolkit::ImageList*>(form_->Find("ImageList1")); },
        platform::kModuleInstance);
    SysTray->OnRButtonUp([this] { SysTray_RButtonUp(); });
  });
  // 9. Attached to this window.
  Attempt([&] { Tray().SetSourceWindow(form_.get()); });
  // 10. The globe beside the program.
  Attempt([&] {
    Tray().ChangeIcon(services_.process.ProgramDirectory() + platform::kDirectorySeparator +
                      "globe.ani");
  });
  // 11. The caption as the tip.
  Attempt([&] { Tray().SetToolTip(form_->Caption()); });
  // 12. Into the notification area.
  Attempt([&] { Tray().IconInSysTray(); });
  // 13. "hide at startup." takes the window to the tray at once.
  Attempt([&] {
    if (Check2_.Value() != 1) return;
    Tray().MinToSysTray();
    wentToTrayAtLoad_ = !form_->Visible();
  });
}

tray::CSysTray& frmmain::Tray() {
  if (!SysTray) throw toolkit::ToolkitError("the tray icon object could not be made");
  return *SysTray;
}

void frmmain::Form_Unload(std::int16_t& /*Cancel*/) {
  unloaded_ = true;
  pacer_.SetEnabled(false);
  if (SysTray) SysTray->RemoveFromSysTray();
}

void frmmain::Form_Resize() {
  // An unloaded window goes nowhere, and takes no ticker along.
  if (unloaded_ || form_->WindowState() != toolkit::vbMinimized) return;
  // Without a tray icon object, minimizing just minimizes.
  if (SysTray) SysTray->MinToSysTray();
  pacer_.SetEnabled(true);
}

void frmmain::SysTray_RButtonUp() { form_->PopupMenu("mnuPopup"); }

void frmmain::Timer1_Timer() { pacer_.OnTimer(); }

void frmmain::Command3_Click() {
  keepalive::ProbeRun(keepAlive.ipaddy, probeFields_, services_.echo, services_.toolkit);
}

void frmmain::ReportWriteFailure(const Status& write) {
  services_.toolkit.MsgBox(write.Error(), toolkit::vbExclamation);
}

void frmmain::Command1_Click() {
  Check1_.SetValue(0);
  Check2_.SetValue(0);
  if (const Status written = settings::WriteNoticeMarker("default"); !written) {
    ReportWriteFailure(written);
  }
}

void frmmain::Command2_Click() {
  if (const Status saved = settings::SaveOptions(Check2_.Value(), Check1_.Value()); !saved) {
    ReportWriteFailure(saved);
    return;
  }
  form_->SetWindowState(toolkit::vbMinimized);
}

void frmmain::Command4_Click() {
  const std::string commandLine = "explorer.exe " + std::string(ProductPageUrl());
  const Status started =
      services_.process.StartCommandLine(commandLine, platform::vbMaximizedFocus);
  if (!started) {
    services_.toolkit.MsgBox("The product page " + std::string(ProductPageUrl()) +
                                 " could not be opened: " + started.Error(),
                             toolkit::vbExclamation);
  }
}

void frmmain::mnuRestore_Click() {
  form_->SetWindowState(toolkit::vbNormal);
  form_->Show();
  services_.toolkit.SetTaskVisible(true);
}

void frmmain::mnuExit_Click() {
  if (SysTray) SysTray->RemoveFromSysTray();
  services_.toolkit.EndProcess();
}

std::unique_ptr<frmmain> Main(Services services) {
  auto window = std::make_unique<frmmain>(services);
  if (!window->EndedAtLoad() && !window->WentToTrayAtLoad() && !window->Unloaded()) {
    window->Form().Show();
    // The notice, shown first, is there to be read: the window shown after it does not cover it.
    if (window->Notice() != nullptr && window->Notice()->Open()) window->Notice()->BringToFront();
  }
  return window;
}

}  // namespace tvl::app
