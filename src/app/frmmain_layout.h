// The main window's frame and its one table of controls.
#pragma once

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

}  // namespace tvl::app
