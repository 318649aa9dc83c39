#include "logarea.h"

#include "app/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextCursor>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

LogArea::LogArea(QWidget* parent, int maxBlocks)
    : QFrame(parent)
{
    setupUi(this);
    const QString defaultName
        = QStringLiteral("log-%1.dat")
              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd-hhmmss")));
    m_defaultPath = QDir(defaultFolder()).absoluteFilePath(defaultName);
    LogFileName->setText(m_defaultPath);
    // Every line ends with a line end, so the document always carries one
    // empty block after the last line; it must not count against the limit.
    LogDisp->document()->setMaximumBlockCount(maxBlocks > 0 ? maxBlocks + 1 : 0);
    connect(IsWriteTo, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            closeFile();
    });
}

LogArea::~LogArea() = default;

QString LogArea::logLine(const QDateTime& at, const QString& msg)
{
    return at.toString(QStringLiteral("yy/MM/dd hh:mm:ss.zzz: ")) + msg;
}

QString LogArea::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("log"));
}

void LogArea::setMaxFileSize(qint64 bytes)
{
    m_maxFileSize = qMax<qint64>(0, bytes);
}

void LogArea::setKeptFiles(int count)
{
    m_keptFiles = qMax(0, count);
}

void LogArea::log(const QString& msg, const QColor& c)
{
    const QString line = logLine(QDateTime::currentDateTime(), msg);
    showLine(line, c);
    if (IsWriteTo->isChecked())
        appendToFile(line);
}

void LogArea::log(const QString& msg)
{
    log(msg, Qt::black);
}

void LogArea::vlog(const QString& msg, const QColor& c)
{
    if (Verbose->isChecked())
        log(msg, c);
}

void LogArea::vlog(const QString& msg)
{
    vlog(msg, Qt::black);
}

void LogArea::showLine(const QString& line, const QColor& c)
{
    LogDisp->setTextColor(c);
    LogDisp->insertPlainText(line + QLatin1Char('\n'));
    LogDisp->moveCursor(QTextCursor::End);
}

void LogArea::appendToFile(const QString& line)
{
    const QString name = LogFileName->text();
    if (name.isEmpty()) {
        closeFile();
        return;
    }
    // A relative name follows the working directory, and a new name takes
    // effect with the next line.
    const QString path = QFileInfo(name).absoluteFilePath();
    // A file deleted or moved away meanwhile is made again at its name.
    if (m_file && (m_file->fileName() != path || !isFileAtItsName()))
        closeFile();
    if (!m_file && !openFile(path))
        return;
    const QByteArray text = line.toUtf8() + '\n';
    if (m_maxFileSize > 0 && m_file->size() > 0 && m_file->size() + text.size() > m_maxFileSize) {
        rotate(path);
        if (!openFile(path))
            return;
    }
    QByteArray bytes = text;
    if (m_needsLineEnd)
        bytes.prepend('\n');
    m_needsLineEnd = false;
    if (m_file->write(bytes) != bytes.size()) {
        reportFailure(path, m_file->errorString());
        // Opened again with the next line: the disk may have room by then.
        closeFile();
    }
}

bool LogArea::openFile(const QString& path)
{
    closeFile();
    // The log holds sample names and every line exchanged: a file or folder
    // made here is its owner's alone. Whatever goes wrong shows in the open.
    if (path == m_defaultPath)
        makePrivateFolder(QFileInfo(path).path());
    makePrivateFile(path);
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: each line is on disk when log() returns, and a failed
    // write shows at once.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        reportFailure(path, file->errorString());
        return false;
    }
    m_file = std::move(file);
    // A line cut short by a failed write must not swallow the next one.
    QFile existing(path);
    m_needsLineEnd = existing.open(QIODevice::ReadOnly) && existing.size() > 0
        && existing.seek(existing.size() - 1) && existing.read(1) != "\n";
    return true;
}

bool LogArea::isFileAtItsName() const
{
#ifdef Q_OS_UNIX
    struct stat open;
    struct stat named;
    if (::fstat(m_file->handle(), &open) != 0)
        return false;
    if (::stat(QFile::encodeName(m_file->fileName()).constData(), &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
#else
    return QFileInfo::exists(m_file->fileName());
#endif
}

void LogArea::closeFile()
{
    m_file.reset();
}

void LogArea::rotate(const QString& path)
{
    closeFile();
    if (m_keptFiles == 0) {
        QFile::remove(path);
        return;
    }
    QFile::remove(path + QStringLiteral(".%1").arg(m_keptFiles));
    for (int i = m_keptFiles - 1; i >= 1; --i)
        QFile::rename(path + QStringLiteral(".%1").arg(i), path + QStringLiteral(".%1").arg(i + 1));
    QFile::rename(path, path + QStringLiteral(".1"));
}

void LogArea::reportFailure(const QString& path, const QString& reason)
{
    if (path == m_reportedPath)
        return;
    m_reportedPath = path;
    showLine(logLine(QDateTime::currentDateTime(),
                 tr("Can't write the log file %1: %2. The log goes on in this window only.")
                     .arg(QDir::toNativeSeparators(path), reason)),
        Qt::red);
}
