/*
 * Creates folders and empty files that only their owner can use, setting the mode at creation and
 * again afterwards so that the umask does not decide it. On Unix both functions make the system
 * calls directly and turn errno into the error text; elsewhere they use Qt's permissions. What
 * exists beforehand counts as success and is left alone.
 */
#include "app/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

bool makePrivateFolder(const QString& path, QString* error)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(absolute).isDir())
        return true;
    // The folders to make, the outermost first.
    QStringList missing;
    // With only /a present, /a/b/c gives the list /a/b, /a/b/c, so each mkdir finds its parent in
    // place.
    for (QString at = absolute; !QFileInfo::exists(at); at = QFileInfo(at).path()) {
        missing.prepend(at);
        // A root is its own parent; without this the walk would not end when even the root is
        // absent.
        if (QFileInfo(at).path() == at)
            break;
    }
    for (const QString& folder : qAsConst(missing)) {
#ifdef Q_OS_UNIX
        // Made with no more than 0700 at once, then given 0700 in full: a
        // umask may only take bits away.
        const QByteArray native = QFile::encodeName(folder);
        // EEXIST passes because another process may have made the folder since the walk.
        if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST) {
            setError(error, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (::chmod(native.constData(), S_IRWXU) != 0) {
            setError(error, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
#else
        if (!QDir().mkdir(folder) && !QFileInfo(folder).isDir()) {
            setError(error, QStringLiteral("%1 cannot be made").arg(folder));
            return false;
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
    }
    // EEXIST also comes from a plain file of that name, so the end result is tested.
    if (!QFileInfo(absolute).isDir()) {
        setError(error, QStringLiteral("%1 is not a folder").arg(absolute));
        return false;
    }
    return true;
}

bool makePrivateFile(const QString& path, QString* error)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the test for an existing file and the creation one step, so existing contents
    // and mode are not touched.
    const int fd
        = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == EEXIST)
            return true;
        setError(error, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // A umask that takes the owner's own bits away does not stand.
    const bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    // Saved before close, which may overwrite errno.
    const int fchmodError = errno;
    ::close(fd);
    if (!ok) {
        setError(error, QString::fromLocal8Bit(std::strerror(fchmodError)));
        return false;
    }
    return true;
#else
    if (QFileInfo::exists(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, file.errorString());
        return false;
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return true;
#endif
}
