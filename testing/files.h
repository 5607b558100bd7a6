/*
 * Whole-file helpers for tests: a failed open reads as an empty array, and a write succeeds only
 * if QFile accepts every byte.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace rimbota::test {

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

} // namespace rimbota::test
