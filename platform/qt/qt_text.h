// Our texts are byte strings in the session's encoding (UTF-8 on any current Linux); Qt's are
// UTF-16. These convert at the edge of the Qt desktop.
//
// A settings file made on Windows holds its texts in the ANSI code page (Windows-1252 in Western
// Europe): "Caf\xE9" is no UTF-8, and read as UTF-8 its byte would become U+FFFD, which an edited
// field would then hand back, and Save write, in place of the byte. Such a text is read as
// Windows-1252 instead, which maps every byte to a character of its own (the five bytes that
// code page leaves undefined to the control characters of the same number, as Windows does), so
// the way back gives the same bytes.
#pragma once

#include <QString>
#include <QStringDecoder>

#include <string>

namespace qt_text_detail {

// Windows-1252's characters for the bytes 0x80 to 0x9F; from 0xA0 on it is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

inline QString from_cp1252(const std::string& s) {
    QString out;
    out.reserve(static_cast<qsizetype>(s.size()));
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        out += QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return out;
}

// False when `s` holds a character that Windows-1252 has no byte for.
inline bool to_cp1252(const QString& s, std::string& out) {
    out.clear();
    out.reserve(static_cast<size_t>(s.size()));
    for (QChar ch : s) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out += static_cast<char>(u);
            continue;
        }
        int b = 0;
        while (b < 32 && kCp1252High[b] != u) ++b;
        if (b == 32) return false;
        out += static_cast<char>(0x80 + b);
    }
    return true;
}

}  // namespace qt_text_detail

// Whether `s` is UTF-8 as a whole (a byte order mark counts as a character).
inline bool is_utf8(const std::string& s) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString ignored = decoder(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
    return !decoder.hasError();
}

inline QString to_qstring(const std::string& s) {
    if (!is_utf8(s)) return qt_text_detail::from_cp1252(s);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string from_qstring(const QString& s) { return s.toUtf8().toStdString(); }

// The bytes of an edit field's text after the user changed it from `before`: in the code page
// when `before` was in it (and the text still fits it), so the bytes the user did not touch
// stay as they were and what was typed means the same in that file; else UTF-8.
inline std::string edited_bytes(const QString& shown, const std::string& before) {
    std::string bytes;
    if (!is_utf8(before) && qt_text_detail::to_cp1252(shown, bytes)) return bytes;
    return from_qstring(shown);
}

// A notice's text as the body of a desktop notification (org.freedesktop.Notifications), which
// a notification service may read as markup: "<b>" would be bold and "<a href=...>" a link with
// words of the caller's choosing. The three characters that markup gives a meaning are escaped;
// nothing else, since a service that shows plain text shows entities as they are written.
// (freedesktop.org, Desktop Notifications: "Markup", the body's subset of XML.)
inline QString notification_body(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'&') out += QStringLiteral("&amp;");
        else if (c == u'<') out += QStringLiteral("&lt;");
        else if (c == u'>') out += QStringLiteral("&gt;");
        else out += c;
    }
    return out;
}
