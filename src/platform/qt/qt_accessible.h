// What a screen reader is told of a Qt-made form: its window as a frame or a dialog, and of its
// controls only those that show something.
#pragma once

#include <QWidget>

#include "platform/toolkit.h"

namespace tvl::platform::qt {

// Gives the screen reader's view of the program's windows to Qt; once per process, before the
// first form is made.
void InstallFormAccessibility();

// The window of a form is read as a dialog, or else as a frame.
void SetAccessibleWindowRole(QWidget* window, bool dialog);

// A control's widget made from its row: named and described for a screen reader, or left out of
// what a screen reader is told when the row shows nothing. heading: the text of the label that
// heads it, if any.
void DescribeForScreenReader(QWidget* widget, const toolkit::ControlSpec& row,
                             std::string_view heading);

}  // namespace tvl::platform::qt
