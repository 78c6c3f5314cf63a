// Texts and colours between the toolkit's forms and Qt: texts are UTF-8 on our side, colours
// 0x00BBGGRR values.
#pragma once

#include <QColor>
#include <QString>
#include <string>
#include <string_view>

#include "platform/toolkit.h"

namespace tvl::platform::qt {

inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToStdString(const QString& text) { return text.toUtf8().toStdString(); }

inline QColor ToQColor(toolkit::Colour colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                static_cast<int>(colour >> 16 & 0xFF));
}

}  // namespace tvl::platform::qt
