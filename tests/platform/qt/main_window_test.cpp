// The main window as Qt makes it from its table: places, kinds, colours, stacking, tab order, the
// popup menu and the check boxes' three values.
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/frmmain_layout.h"
#include "platform/qt/event_wait.h"
#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_toolkit.h"
#include "platform/qt/x11_window_manager.h"

namespace tvl::platform::qt {
namespace {

using namespace std::chrono_literals;
using toolkit::ControlKind;
using toolkit::ControlSpec;

// Object names follow the pattern the focus test expects: a row named Text3 with index 2 becomes
// "Text3(2)", and a row with a negative index keeps its bare name.
QString WidgetName(const ControlSpec& row) {
  QString name = QString::fromUtf8(row.name.data(), static_cast<qsizetype>(row.name.size()));
  if (row.index >= 0) name += QStringLiteral("(%1)").arg(row.index);
  return name;
}

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Rows of these three kinds are skipped by every widget check in this file. The popup menu is
// found separately, by its object name.
bool HasWidget(const ControlSpec& row) {
  return row.kind != ControlKind::Timer && row.kind != ControlKind::ImageList &&
         row.kind != ControlKind::Menu;
}

int Pixels(int twips) { return static_cast<int>(std::lround(twips / 15.0)); }

class MainWindowTest : public ::testing::Test {
 protected:
  // The dynamic_cast to a reference throws rather than yielding null if the toolkit hands back a
  // form that is not a QtForm.
  MainWindowTest()
      : form(toolkit.CreateForm(app::MainWindowSpec())),
        window(dynamic_cast<QtForm&>(*form).Window()) {}

  // A row is built from only a name and an index so that the lookup uses the same naming as the
  // toolkit. findChild searches the window's whole tree and returns null when nothing matches.
  QWidget* Widget(std::string_view name, int index = -1) {
    ControlSpec row{.name = name, .index = index};
    return window->findChild<QWidget*>(WidgetName(row));
  }

  // The window is activated and events are handled so that the focus and tab checks find a focused
  // widget and a shown, laid-out window.
  void ShowAndFocus() {
    form->Show();
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
  }

  QtToolkit toolkit;
  std::unique_ptr<toolkit::Form> form;
  QWidget* window;
};

TEST_F(MainWindowTest, FrameIsFixedWithTitleAloneOverTheGreyClientArea) {
  // The expected size below depends on this ratio. 7260 by 6345 twips would give the 484 by 423
  // pixels checked next.
  ASSERT_EQ(toolkit.TwipsPerPixelX(), 15);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Tarvolink (including cellphones)"));
  EXPECT_EQ(window->size(), QSize(484, 423));
  // A minimum equal to the maximum is what makes the frame unresizable.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_FALSE(flags & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(window->findChild<QMenuBar*>(), nullptr);
}

// Every control of the table: its kind, text, place and size in pixels, container, colours,
// border and visibility.
TEST_F(MainWindowTest, EveryControlIsMadeAsItsRowSays) {
  // The count covers only rows that have widgets. Adding or removing such a row in the table means
  // changing the 29 at the end.
  int checked = 0;
  for (const ControlSpec& row : app::MainWindowSpec().controls) {
    if (!HasWidget(row)) continue;
    SCOPED_TRACE(WidgetName(row).toStdString());
    QWidget* widget = Widget(row.name, row.index);
    ASSERT_NE(widget, nullptr);
    // An empty container means the control sits directly on the window. Otherwise the parent is
    // looked up by the container's bare name, without an index.
    QWidget* parent = row.container.empty() ? window : Widget(row.container);
    EXPECT_EQ(widget->parentWidget(), parent);
    EXPECT_EQ(widget->geometry(),
              QRect(Pixels(row.left), Pixels(row.top), Pixels(row.width), Pixels(row.height)));
    EXPECT_EQ(widget->isVisibleTo(window), row.visible);
    // Option buttons are left out because their colour is read back through BackColour() further
    // down, not from the palette.
    if (row.backColour && row.kind != ControlKind::OptionButton) {
      EXPECT_TRUE(widget->autoFillBackground());
      EXPECT_EQ(widget->palette().color(QPalette::Window), ToQColor(*row.backColour));
    }
    switch (row.kind) {
      case ControlKind::Label: {
        auto* label = qobject_cast<QLabel*>(widget);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), Text(row.text));
        EXPECT_TRUE(label->wordWrap());
        EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
        // A single border on a label maps to a box frame, and no border maps to no frame.
        EXPECT_EQ(label->frameShape(), row.singleBorder ? QFrame::Box : QFrame::NoFrame);
        EXPECT_EQ(label->autoFillBackground(), !row.transparent);
        break;
      }
      case ControlKind::CheckBox:
        ASSERT_NE(qobject_cast<QCheckBox*>(widget), nullptr);
        EXPECT_EQ(qobject_cast<QCheckBox*>(widget)->text(), Text(row.text));
        EXPECT_EQ(form->Get<toolkit::CheckBox>(row.name).Value(), row.value);
        break;
      case ControlKind::OptionButton:
        ASSERT_NE(qobject_cast<LightButton*>(widget), nullptr);
        EXPECT_EQ(form->Get<toolkit::OptionButton>(row.name).BackColour(), row.backColour);
        EXPECT_TRUE(qobject_cast<LightButton*>(widget)->autoExclusive());
        break;
      case ControlKind::TextBox:
        ASSERT_NE(qobject_cast<QLineEdit*>(widget), nullptr);
        EXPECT_EQ(qobject_cast<QLineEdit*>(widget)->text(), Text(row.text));
        break;
      case ControlKind::CommandButton: {
        auto* button = qobject_cast<QPushButton*>(widget);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), Text(row.text));
        // Only buttons that carry a picture have their icon size checked.
        if (!row.picture.empty()) {
          EXPECT_EQ(button->iconSize(), QSize(205, 101));
        }
        break;
      }
      default:
        break;
    }
    ++checked;
  }
  EXPECT_EQ(checked, 29);
}

// The window shows the very pixels of the picture and icon files that the Windows build carries:
// the program's own copies (PNG pictures, the icon read by its own reader) decode to what Qt's
// image plugins make of those files, at every size the icon file holds.
TEST_F(MainWindowTest, PicturesAndIconShowThePixelsOfTheirFiles) {
  // A null file image, whether from a missing file or a missing image plugin, fails the comparison
  // instead of matching an equally null shown image. Converting both sides to ARGB32 makes the
  // comparison depend on pixels only, not on storage format.
  const auto same = [](const QImage& shown, const QImage& file) {
    return !file.isNull() && shown.convertToFormat(QImage::Format_ARGB32) ==
                                 file.convertToFormat(QImage::Format_ARGB32);
  };
  const QString files = QStringLiteral(TVL_RESOURCES_DIR "/");
  auto* banner = qobject_cast<QLabel*>(Widget("Picture1"));
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(same(banner->pixmap().toImage(), QImage(files + "banner.jpg")));
  auto* product = qobject_cast<QPushButton*>(Widget("Command4"));
  ASSERT_NE(product, nullptr);
  // The icon is asked for at the button's own icon size, so the pixels compared come from the
  // picture unscaled.
  EXPECT_TRUE(same(product->icon().pixmap(205, 101).toImage(), QImage(files + "product.jpg")));

  QImageReader icons(files + "frmmain.ico");
  // Each image in the icon file is compared with the window icon drawn at that image's size.
  ASSERT_EQ(icons.imageCount(), 2);
  QList<QSize> sizes;
  for (int i = 0; i < icons.imageCount(); ++i) {
    ASSERT_TRUE(icons.jumpToImage(i));
    const QImage image = icons.read();
    SCOPED_TRACE(image.width());
    sizes.push_back(image.size());
    EXPECT_TRUE(same(window->windowIcon().pixmap(image.size()).toImage(), image));
  }
  // Both lists are sorted by width so that their order does not matter. Comparing them for
  // equality also fails if the window icon holds a size that the file lacks.
  QList<QSize> shown = window->windowIcon().availableSizes();
  std::sort(shown.begin(), shown.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
  std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
  EXPECT_EQ(shown, sizes);
}

// Earlier rows are drawn in front: of two overlapping controls on one parent, the earlier row
// stands higher in the parent's stacking order, and a point they share belongs to it.
TEST_F(MainWindowTest, EarlierRowsAreInFront) {
  ShowAndFocus();
  std::vector<const ControlSpec*> rows;
  for (const ControlSpec& row : app::MainWindowSpec().controls) {
    if (HasWidget(row) && row.visible) rows.push_back(&row);
  }
  int overlaps = 0;
  for (std::size_t front = 0; front < rows.size(); ++front) {
    for (std::size_t back = front + 1; back < rows.size(); ++back) {
      QWidget* a = Widget(rows[front]->name, rows[front]->index);
      QWidget* b = Widget(rows[back]->name, rows[back]->index);
      // Only pairs that share a parent and actually overlap say anything about stacking.
      if (a->parentWidget() != b->parentWidget() || !a->geometry().intersects(b->geometry())) {
        continue;
      }
      SCOPED_TRACE((WidgetName(*rows[front]) + " over " + WidgetName(*rows[back])).toStdString());
      const QObjectList& stack = a->parentWidget()->children();
      // In a parent's children() list, later widgets are drawn above earlier ones. So the row that
      // is in front must come later in the list.
      EXPECT_GT(stack.indexOf(a), stack.indexOf(b));
      ++overlaps;
    }
  }
  // Requiring at least ten overlapping pairs keeps the loop from passing by finding none.
  EXPECT_GE(overlaps, 10);

  // What is seen at a few places.
  for (const char* light : {"Option1", "Option2", "Option3", "Option4", "Option5"}) {
    EXPECT_EQ(window->childAt(Widget(light)->geometry().center()), Widget(light)) << light;
  }
  const QRect label12 = Widget("Label12")->geometry();
  // All four corners and the centre of Label12 land on Check1. Check1 therefore covers the whole
  // label and stands in front of it.
  for (QPoint point : {label12.topLeft(), label12.topRight(), label12.bottomLeft(),
                       label12.bottomRight(), label12.center()}) {
    EXPECT_EQ(window->childAt(point), Widget("Check1"));
  }
  EXPECT_EQ(window->childAt(Widget("Label10")->geometry().center()), Widget("Label10"));
  // Label14 lives inside Picture1, so its geometry is in Picture1's coordinates and the hit test
  // has to be made on Picture1.
  EXPECT_EQ(Widget("Picture1")->childAt(Widget("Label14")->geometry().bottomRight()),
            Widget("Label14"));
}

// The probe's fields and Command3 lie below the client area; Command3 is also hidden.
TEST_F(MainWindowTest, ProbeFieldsAreNeverSeen) {
  ShowAndFocus();
  for (const ControlSpec& row : app::MainWindowSpec().controls) {
    // 6345 twips is 423 pixels, the height of the client area. Rows starting at or below that line
    // are the ones that can never be seen.
    if (!HasWidget(row) || row.top < 6345) continue;
    SCOPED_TRACE(WidgetName(row).toStdString());
    EXPECT_FALSE(window->rect().intersects(Widget(row.name, row.index)->geometry()));
    // Each of these rows is shown, except Command3, which is hidden.
    EXPECT_EQ(Widget(row.name, row.index)->isVisible(), row.name != "Command3");
  }
  EXPECT_FALSE(form->Get<toolkit::CommandButton>("Command3").Visible());
}

// The focus chain holds every control that takes the focus, in order. The Tab key follows it,
// passing over hidden Command3; the five lights are one option group and so one stop for Tab
// (the light that takes the focus is selected), the arrow keys moving within it.
TEST_F(MainWindowTest, TabFollowsTheOrderOfTheControls) {
  ShowAndFocus();
  // The walk follows nextInFocusChain from Picture1 around the ring back to Picture1. It keeps
  // only widgets that accept Tab and are visible, which is why hidden Command3 is absent from the
  // list below.
  const auto chain = [this] {
    std::vector<std::string> seen;
    QWidget* at = Widget("Picture1");
    do {
      if ((at->focusPolicy() & Qt::TabFocus) && at->isVisibleTo(window)) {
        seen.push_back(at->objectName().toStdString());
      }
      at = at->nextInFocusChain();
    } while (at != Widget("Picture1"));
    return seen;
  };
  // The key is sent straight to the focused widget and handled at once. The name returned is that
  // of whichever widget holds the focus afterwards.
  const auto press = [](Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &event);
    return QApplication::focusWidget()->objectName().toStdString();
  };
  const auto tabs = [&] {
    Widget("Picture1")->setFocus(Qt::OtherFocusReason);
    std::vector<std::string> seen{QApplication::focusWidget()->objectName().toStdString()};
    // The limit of 25 ends the walk if Tab never brings the focus back to Picture1.
    while (seen.size() < 25) {
      const std::string next = press(Qt::Key_Tab);
      if (next == "Picture1") break;
      seen.push_back(next);
    }
    return seen;
  };
  const std::vector<std::string> order{"Picture1", "Command1", "Command2", "Check1",   "Check2",
                                       "Text2",    "Text3(0)", "Text3(1)", "Text3(2)", "Text3(3)",
                                       "Text3(4)", "Text3(5)", "Text1",    "Option1",  "Option2",
                                       "Option3",  "Option4",  "Option5",  "Command4"};
  EXPECT_EQ(chain(), order);
  // The first 14 names run from Picture1 to Option1. The five lights form one stop taken by
  // Option1, so the next stop after it is Command4.
  std::vector<std::string> stops(order.begin(), order.begin() + 14);
  stops.push_back("Command4");
  EXPECT_EQ(tabs(), stops);

  form->Get<toolkit::CommandButton>("Command3").SetVisible(true);
  // Index 12 is Text1's place, so the shown Command3 becomes a stop between Text3(5) and Text1.
  stops.insert(stops.begin() + 12, "Command3");
  EXPECT_EQ(tabs(), stops);

  // Inside the option group, each Right arrow moves the focus to the next light in order.
  Widget("Option1")->setFocus(Qt::OtherFocusReason);
  for (const char* light : {"Option2", "Option3", "Option4", "Option5"}) {
    EXPECT_EQ(press(Qt::Key_Right), light);
  }
}

TEST_F(MainWindowTest, PopupMenuStartsWithAShownSeparator) {
  auto* menu = window->findChild<QMenu*>(QStringLiteral("mnuPopup"));
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> entries = menu->actions();
  ASSERT_EQ(entries.size(), 3);
  EXPECT_TRUE(entries[0]->isSeparator());
  EXPECT_EQ(entries[1]->text(), QStringLiteral("&Restore Window"));
  EXPECT_EQ(entries[2]->text(), QStringLiteral("&Exit"));
  // The menu control reports itself as not visible until it pops up.
  EXPECT_FALSE(form->Find("mnuPopup")->Visible());

  menu->popup(QPoint(10, 10));
  QCoreApplication::processEvents();
  // A separator with height, placed above the first entry, shows that the leading separator is
  // drawn rather than collapsed.
  EXPECT_GT(menu->actionGeometry(entries[0]).height(), 0);
  EXPECT_LT(menu->actionGeometry(entries[0]).top(), menu->actionGeometry(entries[1]).top());
  menu->hide();
}

TEST_F(MainWindowTest, CheckBoxesHoldThreeValuesAndAClickOnlyTicksOrUnticks) {
  auto& check = form->Get<toolkit::CheckBox>("Check1");
  auto* box = qobject_cast<QCheckBox*>(Widget("Check1"));
  // The values 1, 2 and 0 are accepted, so the box ends at 0. The refused values 3 and -1 must
  // leave it there.
  for (std::int16_t value : {1, 2, 0}) {
    EXPECT_TRUE(check.SetValue(value));
    EXPECT_EQ(check.Value(), value);
  }
  for (std::int16_t refused : {3, -1}) {
    EXPECT_FALSE(check.SetValue(refused));
    EXPECT_EQ(check.Value(), 0);
  }
  // Clicking toggles between 0 and 1. From greyed (2), a click goes to 0, so a click never
  // produces greyed.
  box->click();
  EXPECT_EQ(check.Value(), 1);
  box->click();
  EXPECT_EQ(check.Value(), 0);
  check.SetValue(2);
  box->click();
  EXPECT_EQ(check.Value(), 0);
}

// Greyed shows a tick in dimmed colours: unlike the empty box and unlike the plain tick.
TEST_F(MainWindowTest, GreyedBoxShowsADimmedTick) {
  auto& check = form->Get<toolkit::CheckBox>("Check2");
  auto* box = qobject_cast<QCheckBox*>(Widget("Check2"));
  QStyleOptionButton option;
  option.initFrom(box);
  // Only the indicator's rectangle is grabbed, so the text beside it cannot make the three faces
  // differ.
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  const auto face = [&](std::int16_t value) {
    check.SetValue(value);
    return box->grab(indicator).toImage();
  };
  const QImage unticked = face(0);
  const QImage ticked = face(1);
  const QImage greyed = face(2);
  EXPECT_NE(greyed, unticked);
  EXPECT_NE(greyed, ticked);
  // The tick's darkest pixel is lighter when greyed.
  const auto darkest = [](const QImage& image) {
    // The darkest pixel is the minimum grey level (0 to 255) over the grabbed rectangle.
    int least = 255;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) least = std::min(least, qGray(image.pixel(x, y)));
    }
    return least;
  };
  EXPECT_GT(darkest(greyed), darkest(ticked));
}

// The run of blanks in Label7 pushes the maker's address onto a second line.
TEST_F(MainWindowTest, SupportLineBreaksBeforeTheAddress) {
  QWidget* label = Widget("Label7");
  const QImage image = label->grab().toImage();
  int bands = 0;
  bool inInk = false;
  // The outermost row and column are skipped so that a frame line is not counted as ink. A band is
  // counted each time a row with a pixel darker than 96 follows a row without one, so two lines of
  // text give two bands.
  for (int y = 1; y < image.height() - 1; ++y) {
    bool ink = false;
    for (int x = 1; x < image.width() - 1; ++x) ink = ink || qGray(image.pixel(x, y)) < 96;
    if (ink && !inInk) ++bands;
    inInk = ink;
  }
  EXPECT_EQ(bands, 2);
}

// On an X11 desktop, leaving the taskbar is the window manager's skip-taskbar state, also while
// the window is shown; elsewhere the toolkit only remembers it.
TEST_F(MainWindowTest, TaskbarEntryComesAndGoesWhileTheWindowIsShown) {
  // Whether the taskbar entry is wanted is kept by the toolkit on any platform. Only what follows
  // needs an X11 connection.
  toolkit.SetTaskVisible(false);
  EXPECT_FALSE(toolkit.TaskVisible());
  toolkit.SetTaskVisible(true);
  EXPECT_TRUE(toolkit.TaskVisible());

  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    GTEST_SKIP() << "not on an X11 display";
  }
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr);
  xcb_connection_t* connection = x11->connection();
  // winId() gives the native window's id, creating that window if it does not exist yet.
  const auto id = static_cast<xcb_window_t>(window->winId());
  // Read once the window manager has handled the requests made so far, and so holds the states
  // that they leave.
  const auto skipsTaskbar = [&] {
    // A failed catch-up is recorded but does not stop the read, so the state is still reported.
    EXPECT_TRUE(x11_test::CaughtUp(connection, id)) << "the window manager did not answer";
    return x11_test::HasState(connection, id, "_NET_WM_STATE_SKIP_TASKBAR");
  };

  form->Show();
  ASSERT_TRUE(x11_test::Managed(connection, id)) << "no window manager took the window on";
  EXPECT_FALSE(skipsTaskbar());
  toolkit.SetTaskVisible(false);
  EXPECT_TRUE(skipsTaskbar());
  toolkit.SetTaskVisible(true);
  EXPECT_FALSE(skipsTaskbar());
  // Hidden and shown again, the window keeps the state it was given.
  toolkit.SetTaskVisible(false);
  form->Hide();
  ProcessEventsFor(200ms);
  form->Show();
  ASSERT_TRUE(x11_test::Managed(connection, id));
  EXPECT_TRUE(skipsTaskbar());
}

}  // namespace
}  // namespace tvl::platform::qt

namespace tvl::platform::qt {
namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  // Returning false lets every event, paints included, still reach the widget.
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST(LightRepaintTest, ALightStepRepaintsTheLightsAloneNotTheCheckBoxBeneath) {
  QtToolkit toolkit;
  std::unique_ptr<toolkit::Form> form = toolkit.CreateForm(app::MainWindowSpec());
  form->Show();
  QCoreApplication::processEvents();
  QWidget* window = dynamic_cast<QtForm&>(*form).Window();
  PaintCounter check1;
  PaintCounter light1;
  window->findChild<QWidget*>("Check1")->installEventFilter(&check1);
  window->findChild<QWidget*>("Option1")->installEventFilter(&light1);
  auto& option1 = form->Get<toolkit::OptionButton>("Option1");
  // Three back colours are set, the first and last the same, with events handled after each. Any
  // repaint these changes cause has then happened before the counts are read.
  for (toolkit::Colour colour : {0x0000FF00u, 0x00404040u, 0x0000FF00u}) {
    option1.SetBackColour(colour);
    QCoreApplication::processEvents();
  }
  EXPECT_GE(light1.paints, 1);
  // No paint at all may reach Check1, even though the light changed in between.
  EXPECT_EQ(check1.paints, 0);
}

}  // namespace
}  // namespace tvl::platform::qt
