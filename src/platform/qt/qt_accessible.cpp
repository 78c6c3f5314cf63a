/*
 * Gives Qt accessibility interfaces for the program's form windows and picture frames that list
 * only some of their child widgets: those that are not windows, not menus and not marked silent.
 * DescribeForScreenReader sets the silent mark, or a control's name and description, and
 * SetAccessibleWindowRole sets whether a form window reads as a dialog. The factory that
 * MakeInterface serves as is installed once, by InstallFormAccessibility.
 */
#include "platform/qt/qt_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenu>

#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_widgets.h"

namespace tvl::platform::qt {

namespace {

// Dynamic properties of the widgets: a widget a screen reader is not told of, and the role of a
// form's window.
constexpr const char* kSilent = "tvlSilent";
// Set by SetAccessibleWindowRole and read by MakeInterface when the window's interface is made.
constexpr const char* kDialog = "tvlDialog";

// A widget as a screen reader sees it, without its children that show nothing.
class ShownChildrenOnly : public QAccessibleWidget {
 public:
  ShownChildrenOnly(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

  // The list is rebuilt on each call, so counts and indexes follow the widget's current children.
  int childCount() const override { return static_cast<int>(Children().size()); }

  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> children = Children();
    if (index < 0 || index >= children.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(children.at(index));
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    // A child whose object is not a widget, or is filtered out, is not in the list and gets -1.
    return static_cast<int>(Children().indexOf(qobject_cast<QWidget*>(child->object())));
  }

 private:
  QList<QWidget*> Children() const {
    QList<QWidget*> children;
    for (QObject* object : widget()->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      if (child != nullptr && !child->isWindow() && qobject_cast<QMenu*>(child) == nullptr &&
          !child->property(kSilent).toBool()) {
        children.append(child);
      }
    }
    return children;
  }
};

// A null result leaves every other object to Qt's own interfaces.
QAccessibleInterface* MakeInterface(const QString& /*className*/, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) return nullptr;
  if (qobject_cast<FormWindow*>(widget) != nullptr) {
    return new ShownChildrenOnly(
        widget, widget->property(kDialog).toBool() ? QAccessible::Dialog : QAccessible::Window);
  }
  // A picture box may hold labels; it is read as a picture.
  if (qobject_cast<PictureFrame*>(widget) != nullptr) {
    return new ShownChildrenOnly(widget, QAccessible::Graphic);
  }
  return nullptr;
}

}  // namespace

void InstallFormAccessibility() {
  // A function-local static is initialised once, even with calls from several threads, so the
  // factory is never installed twice.
  static const bool installed = [] {
    QAccessible::installFactory(MakeInterface);
    return true;
  }();
  (void)installed;
}

void SetAccessibleWindowRole(QWidget* window, bool dialog) { window->setProperty(kDialog, dialog); }

void DescribeForScreenReader(QWidget* widget, const toolkit::ControlSpec& row,
                             std::string_view heading) {
  // A silent widget is left out of Children, so it needs no name.
  if (!row.accessible) {
    widget->setProperty(kSilent, true);
    return;
  }
  if (!row.accessibleName.empty() || !heading.empty()) {
    widget->setAccessibleName(ToQString(toolkit::AccessibleName(row, heading, row.text)));
  }
  if (!row.accessibleDescription.empty()) {
    widget->setAccessibleDescription(ToQString(row.accessibleDescription));
  }
}

}  // namespace tvl::platform::qt
