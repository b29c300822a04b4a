#pragma once
// Bytes to screen text and back: valid UTF-8 shows as UTF-8, anything else
// as Windows-1252; what the user types becomes UTF-8.
#include <QString>
#include <string_view>

#include "platform/cstring.h"
#include "platform/textcodec.h"

inline QString QtDisplayText(std::string_view bytes) {
    // Valid UTF-8, ASCII among it, goes to Qt as it is: no copy on the way,
    // which tells in lists of many thousand names.
    if (IsValidUtf8(bytes)) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const CString utf8 = Windows1252ToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline CString QtBytes(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return CString(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}
