/*
 * Implements the Qt toolkit's process-wide work: it sets the application's default font on
 * construction, makes forms, shows message boxes and converts twips from the primary screen's
 * resolution. Forms are tracked by raw pointer in forms_, added through FormCreated and removed
 * through FormDestroyed. That list drives the taskbar switch, UnloadAll and the end check.
 * FormUnloaded and EndProcess both set ending_ and leave the event loop.
 */
#include "platform/qt/qt_toolkit.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "platform/qt/qt_convert.h"

namespace tvl::platform::qt {

namespace {

// The program's title: the caption of its message boxes.
constexpr char kProgramTitle[] = "Tarvolink";

}  // namespace

QtToolkit::QtToolkit() {
  // The toolkit's default font, used by every text that sets none: a plain sans serif of 7.5
  // points (10 pixels at 96 dpi), so that texts take about the room the windows' layouts in twips
  // give them.
  QFont font(QStringLiteral("Sans Serif"));
  font.setPointSizeF(7.5);
  // The families listed here take precedence over the one given to the constructor; the first
  // installed one is used.
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                    QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                    QStringLiteral("Helvetica"), QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  QApplication::setFont(font);
}

QtToolkit::~QtToolkit() = default;

std::unique_ptr<toolkit::Form> QtToolkit::CreateForm(const toolkit::FormSpec& spec) {
  return std::make_unique<QtForm>(*this, spec);
}

void QtToolkit::DoEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

int QtToolkit::MsgBox(std::string_view prompt, int style) {
  const QMessageBox::Icon icon =
      (style & toolkit::vbExclamation) != 0 ? QMessageBox::Warning : QMessageBox::NoIcon;
  QMessageBox box(icon, QString::fromLatin1(kProgramTitle), ToQString(prompt), QMessageBox::Ok);
  box.exec();
  // Only vbExclamation in style changes anything, the icon; the box has just an OK button, so the
  // answer is always vbOK.
  return toolkit::vbOK;
}

void QtToolkit::SetTaskVisible(bool visible) {
  taskVisible_ = visible;
  for (QtForm* form : forms_) form->ShowOnTaskbar(visible);
}

int QtToolkit::TwipsPerPixelX() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInchX() : 96.0;
  // At 96 dpi this gives 15 twips per pixel, at 144 dpi 10; the floor of 1 keeps it at least 1
  // above 2880 dpi.
  return std::max(1, static_cast<int>(std::lround(1440.0 / dpi)));
}

int QtToolkit::TwipsPerPixelY() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
  return std::max(1, static_cast<int>(std::lround(1440.0 / dpi)));
}

void QtToolkit::EndProcess() {
  ending_ = true;
  // Timers stop first, so none fires into a hidden form while the loop winds down to exit.
  for (QtForm* form : forms_) form->StopTimers();
  for (QWidget* widget : QApplication::topLevelWidgets()) widget->hide();
  QCoreApplication::exit(0);
}

void QtToolkit::FormDestroyed(QtForm* form) { std::erase(forms_, form); }

void QtToolkit::UnloadAll() {
  // A copy, since Unload can remove forms from forms_; the find check skips any form already
  // removed by an earlier unload.
  const std::vector<QtForm*> forms = forms_;
  for (QtForm* form : forms) {
    if (std::find(forms_.begin(), forms_.end(), form) != forms_.end()) form->Unload();
  }
}

void QtToolkit::FormUnloaded() {
  // Forms still listed but unloaded count as gone; an empty list ends the process too.
  const bool anyLeft =
      std::any_of(forms_.begin(), forms_.end(), [](QtForm* form) { return !form->Unloaded(); });
  if (!anyLeft) {
    ending_ = true;
    QCoreApplication::exit(0);
  }
}

}  // namespace tvl::platform::qt
