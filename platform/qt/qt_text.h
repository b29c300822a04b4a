#pragma once
// Bytes to screen text and back: valid UTF-8 shows as UTF-8, anything else
// as Windows-1252; what the user types becomes UTF-8.
#include <QString>
#include <string_view>

#include "platform/cstring.h"
#include "platform/textcodec.h"

inline QString QtDisplayText(std::string_view bytes) {
    const CString utf8 = DisplayTextUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline CString QtBytes(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return CString(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}
