#include "text/regularfile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("RegularFile", text);
}

#ifdef Q_OS_UNIX
QString notRegular(mode_t mode)
{
    if (S_ISDIR(mode))
        return tr("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return tr("it is a FIFO (named pipe), not a regular file");
    if (S_ISSOCK(mode))
        return tr("it is a socket, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return tr("it is a device, not a regular file");
    return tr("it is not a regular file");
}

// Opens path for reading without waiting on it: O_NONBLOCK makes opening a
// FIFO return at once, and the kind is then checked on what was opened, so
// nothing can be swapped in between a check and the open.
bool openRegular(QFile& file, const QString& path, qint64 limit, QString& error)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // The same wording as QFile's own ("No such file or directory").
        error = qt_error_string(errno);
        return false;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = notRegular(info.st_mode);
        ::close(fd);
        return false;
    }
    if (info.st_size > limit) {
        error = tr("it holds %1, more than the %2 such a file may hold")
                    .arg(fileSizeText(info.st_size), fileSizeText(limit));
        ::close(fd);
        return false;
    }
    // Reads of a regular file never wait, so the flag may stay.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}
#else
bool openRegular(QFile& file, const QString& path, qint64 limit, QString& error)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        error = tr("it is not a regular file");
        return false;
    }
    if (info.size() > limit) {
        error = tr("it holds %1, more than the %2 such a file may hold")
                    .arg(fileSizeText(info.size()), fileSizeText(limit));
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    return true;
}
#endif

} // namespace

bool readRegularFile(
    const QString& path, qint64 limit, QByteArray& bytes, QString& error, QIODevice::OpenMode mode)
{
    bytes.clear();
    error.clear();
    if (path.isEmpty()) {
        error = tr("no file name given");
        return false;
    }
    QFile file;
    // A compiled-in resource lives in memory; only its size needs a look.
    if (path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1String("qrc:"))) {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = file.errorString();
            return false;
        }
    } else if (!openRegular(file, path, limit, error)) {
        return false;
    }

    // The size seen on opening may grow, or be 0 for files the kernel makes up
    // as they are read: the reading stops one byte past the limit in any case.
    const qint64 chunk = 64 * 1024;
    const qint64 expected = std::min(file.size(), limit);
    bytes.reserve(int(expected + 1));
    for (;;) {
        const int had = bytes.size();
        const qint64 room = std::min(chunk, limit + 1 - had);
        bytes.resize(int(had + room));
        const qint64 got = file.read(bytes.data() + had, room);
        if (got < 0) {
            error = file.errorString();
            bytes.clear();
            return false;
        }
        bytes.resize(int(had + got));
        if (bytes.size() > limit) {
            error = tr("it holds more than the %1 such a file may hold").arg(fileSizeText(limit));
            bytes.clear();
            return false;
        }
        if (got == 0)
            break;
    }
    if (mode.testFlag(QIODevice::Text)) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly | QIODevice::Text);
        const QByteArray translated = buffer.readAll();
        buffer.close();
        bytes = translated;
    }
    return true;
}

QString fileSizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return tr("%1 MiB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 * 1024)
        return tr("%1 MiB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return tr("%1 KiB").arg(bytes / 1024);
    if (bytes >= 1024)
        return tr("%1 KiB").arg(double(bytes) / 1024, 0, 'f', 1);
    return tr("%1 bytes").arg(bytes);
}
