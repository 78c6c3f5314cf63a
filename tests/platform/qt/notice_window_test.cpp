// The first-run notice as Qt makes it from its table: the panel behind its text is opaque, in the
// system's button face, not in the window's own colour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>

#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_toolkit.h"
#include "settings/msgstart.h"

namespace tvl::platform::qt {
namespace {

TEST(NoticeWindowTest, Label2IsOpaqueInTheButtonFace) {
  QtToolkit toolkit;
  std::unique_ptr<toolkit::Form> form = toolkit.CreateForm(settings::NoticeWindowSpec());
  QWidget* window = dynamic_cast<QtForm&>(*form).Window();
  auto* label2 = window->findChild<QLabel*>(QStringLiteral("Label2"));
  ASSERT_NE(label2, nullptr);
  const QColor buttonFace = QApplication::palette().color(QPalette::Button);
  const QColor windowColour = ToQColor(0x00E0E0E0);
  ASSERT_NE(buttonFace, windowColour) << "the style's button face is the window's colour";

  EXPECT_TRUE(label2->autoFillBackground());
  const QImage image = window->grab().toImage();
  // Left of Label1's text, above the check box: Label2 alone; above Label2: the window.
  EXPECT_EQ(image.pixelColor(3, 60), buttonFace);
  EXPECT_EQ(image.pixelColor(3, 165), buttonFace);
  EXPECT_EQ(image.pixelColor(100, 3), windowColour);
}

}  // namespace
}  // namespace tvl::platform::qt
