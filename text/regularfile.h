#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// The most bytes each kind of file the program reads may hold. A file above
// its limit was picked by mistake and is refused whole, never read into
// memory. A schedule line is a few hundred bytes, so the schedule's limit
// leaves room for well over 10,000 entries with long comments.
namespace fileLimit {
constexpr qint64 schedule = 32 * 1024 * 1024;
constexpr qint64 configuration = 4 * 1024 * 1024;
constexpr qint64 keyFile = 64 * 1024;
// Our own block files are a few dozen short lines.
constexpr qint64 blockFile = 64 * 1024;
constexpr qint64 xrayTable = 8 * 1024 * 1024;
constexpr qint64 connectionHistory = 1024 * 1024;
constexpr qint64 autosaveMarker = 64 * 1024;
} // namespace fileLimit

// Reads the whole of the file at path, at most limit bytes. The file is
// opened without blocking and refused unless it is a regular file (or a
// compiled-in resource), so a FIFO or a device is neither waited on nor read
// without end. With QIODevice::Text in mode, line ends are translated as a
// file opened in text mode reads them. Returns false with bytes empty and
// error telling why ("it is a FIFO, not a regular file") when refused.
bool readRegularFile(const QString& path, qint64 limit, QByteArray& bytes, QString& error,
    QIODevice::OpenMode mode = QIODevice::ReadOnly);

// The limit as people read it ("64 KiB", "32 MiB").
QString fileSizeText(qint64 bytes);
