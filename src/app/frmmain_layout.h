// The main window's frame and its one table of controls.
#pragma once

#include "keepalive/probe.h"
#include "keepalive/ticker.h"
#include "platform/toolkit.h"

namespace tvl::app {

// Colours of the main window.
constexpr toolkit::Colour kLightGrey = 0x00C0C0C0;  // window and labels
constexpr toolkit::Colour kDarkGrey = 0x00404040;   // dark activity light, Check1
constexpr toolkit::Colour kGreen = 0x0000FF00;      // lit activity light

constexpr std::string_view kMainCaption = "Tarvolink (including cellphones)";

// The maker's host: the product page lies on it, and Label7's text ends with it.
constexpr std::string_view kMakerHost = "www.tarvolink.example";

// The product page address, "http://" + kMakerHost + "/TVL.html".
std::string_view ProductPageUrl();

const toolkit::FormSpec& MainWindowSpec();

// On a form made from MainWindowSpec(): the probe's fields (Text1, Text2, Text3(0) to Text3(5))
// and the row of activity lights (Option1 to Option5, left to right).
keepalive::ProbeFields MainWindowProbeFields(toolkit::Form& form);
keepalive::Lights MainWindowLights(toolkit::Form& form);

}  // namespace tvl::app
