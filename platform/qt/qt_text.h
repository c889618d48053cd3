// Our texts are byte strings in the session's encoding (UTF-8 on any current Linux); Qt's are
// UTF-16. These two convert at the edge of the Qt desktop.
#pragma once

#include <QString>

#include <string>

inline QString to_qstring(const std::string& s) {
    return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string from_qstring(const QString& s) { return s.toLocal8Bit().toStdString(); }
