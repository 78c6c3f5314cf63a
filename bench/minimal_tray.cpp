// The smallest Qt 6 tray program: one window and one tray icon, nothing else. The yardstick for
// the program's start-up time and footprint (scripts/bench/startup.sh).
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Minimal tray"));
  window.resize(300, 200);
  QPixmap picture(32, 32);
  picture.fill(Qt::darkGreen);
  QSystemTrayIcon tray{QIcon(picture)};
  tray.setToolTip(QStringLiteral("Minimal tray"));
  tray.show();
  window.show();
  return QApplication::exec();
}
