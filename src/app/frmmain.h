// The main window: its fields, its load sequence and its handlers. Plain C++ over the toolkit
// interface; the controls come from the table in frmmain_layout.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "keepalive/probe.h"
#include "keepalive/rnd.h"
#include "keepalive/tick_pacer.h"
#include "keepalive/ticker.h"
#include "platform/echo.h"
#include "platform/image.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/sysinfo.h"
#include "platform/system_shell.h"
#include "platform/toolkit.h"
#include "settings/msgstart.h"
#include "settings/options_files.h"
#include "tray/csystray.h"

namespace tvl::app {

// What the main window needs of the platform, handed in so that tests can stand in for it.
struct Services {
  toolkit::Toolkit& toolkit;
  platform::EchoFacility& echo;
  platform::ProcessServices& process;
  platform::SystemInfo& system;
  platform::Shell& shell;
  platform::Images& images;
};

class frmmain {
 public:
  // Creates the window and its controls (Timer1 runs from here on) and runs the load sequence.
  explicit frmmain(Services services);
  ~frmmain();
  frmmain(const frmmain&) = delete;
  frmmain& operator=(const frmmain&) = delete;

  // The load sequence found another instance running and ended the process.
  bool EndedAtLoad() const { return endedAtLoad_; }
  // The load sequence took the window to the tray.
  bool WentToTrayAtLoad() const { return wentToTrayAtLoad_; }
  // The window was unloaded (its Unload handler ran), during the load sequence or after it.
  bool Unloaded() const { return unloaded_; }

  toolkit::Form& Form() { return *form_; }
  settings::msgstart* Notice() { return notice_.get(); }

  // Handlers, one per event.
  void Form_Load();
  void Form_Unload(std::int16_t& Cancel);
  void Form_Resize();
  void Timer1_Timer();
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  void Command4_Click();
  void mnuRestore_Click();
  void mnuExit_Click();
  void SysTray_RButtonUp();

  // The ticker's fields. While the window is hidden they lag behind the ticks that have fallen due;
  // KeepAlive() brings them up to date first.
  keepalive::KeepAliveFields keepAlive;
  const keepalive::KeepAliveFields& KeepAlive() { return pacer_.Fields(); }
  // The tray icon object, made by the load sequence.
  std::unique_ptr<tray::CSysTray> SysTray;

 private:
  // Steps of the load sequence that stand for a whole subsystem.
  void LoadStep3_ComputerName();
  void LoadStep4_UserName();
  void LoadStep5_Options(settings::ValueHolder& holder);
  void LoadStep7_Notice(settings::ValueHolder& holder);
  void LoadSteps8To13_Tray();

  // The tray icon object; fails when the load sequence could not make it.
  tray::CSysTray& Tray();

  // Shows a failed write of "set all to defaults" or "close".
  void ReportWriteFailure(const Status& write);

  Services services_;
  std::unique_ptr<toolkit::Form> form_;
  keepalive::Rnd rnd_;

  toolkit::CheckBox& Check1_;
  toolkit::CheckBox& Check2_;
  toolkit::Timer& Timer1_;
  toolkit::Label& Label10_;
  toolkit::Label& Label11_;
  keepalive::Lights lights_;
  keepalive::ProbeFields probeFields_;
  // When Timer1 wakes the program: every tick while the window is shown, else only to probe.
  keepalive::TickPacer pacer_;

  std::unique_ptr<settings::msgstart> notice_;
  bool endedAtLoad_ = false;
  bool wentToTrayAtLoad_ = false;
  bool unloaded_ = false;
};

// The entry point: creates the main window, which loads itself, and shows it unless the load
// sequence ended the process or took the window to the tray.
std::unique_ptr<frmmain> Main(Services services);

}  // namespace tvl::app
