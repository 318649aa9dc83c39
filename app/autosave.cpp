#include "app/autosave.h"

#include "schedule/csv.h"
#include "schedule/savefile.h"
#include "schedule/schedulelist.h"
#include "text/regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTextStream>

#include <limits>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <signal.h>
#include <sys/types.h>
#endif

namespace {

const QLatin1String autosaveName("autosave.csv");
const QLatin1String markerName("session.lock");

QString programName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

} // namespace

Autosave::Autosave(ScheduleList* schedule, const QString& folder, QObject* parent)
    : QObject(parent)
    , m_schedule(schedule)
    , m_folder(folder.isEmpty() ? defaultFolder() : folder)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Autosave::saveNow);
    if (schedule) {
        connect(schedule, &ScheduleList::inserted, this, &Autosave::scheduleChanged);
        connect(schedule, &ScheduleList::removed, this, &Autosave::scheduleChanged);
        connect(schedule, &ScheduleList::changed, this, &Autosave::scheduleChanged);
    }
}

Autosave::~Autosave() = default;

QString Autosave::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString Autosave::autosaveFileIn(const QString& folder)
{
    return QDir(folder).filePath(autosaveName);
}

QString Autosave::markerFileIn(const QString& folder)
{
    return QDir(folder).filePath(markerName);
}

void Autosave::setDelay(int ms)
{
    m_delayMs = qMax(0, ms);
}

bool Autosave::begin()
{
    if (m_active)
        return true;
    Marker earlier;
    if (readMarker(markerFile(), earlier) && sessionRunning(earlier)) {
        report(tr("Another session uses %1; this schedule is not saved automatically.")
                   .arg(QDir::toNativeSeparators(m_folder)));
        return false;
    }
    m_active = true;
    m_started = QDateTime::currentDateTime();
    const bool marked = writeMarker();
    return saveNow() && marked;
}

void Autosave::end()
{
    m_active = false;
    m_timer.stop();
    m_pendingSince.invalidate();
    QFile::remove(autosaveFile());
    QFile::remove(markerFile());
}

void Autosave::setRunPosition(int position)
{
    if (position < 0)
        position = -1;
    if (position == m_runPosition)
        return;
    m_runPosition = position;
    if (m_active)
        writeMarker();
}

bool Autosave::recoveryAvailable(const QString& folder)
{
    const QString where = folder.isEmpty() ? defaultFolder() : folder;
    Marker marker;
    if (!readMarker(markerFileIn(where), marker) || sessionRunning(marker))
        return false;
    return QFileInfo(autosaveFileIn(where)).size() > 0;
}

QString Autosave::recoveryFile() const
{
    return recoveryAvailable(m_folder) ? autosaveFile() : QString();
}

int Autosave::recoveryRunPosition() const
{
    Marker marker;
    if (!recoveryAvailable(m_folder) || !readMarker(markerFile(), marker))
        return -1;
    return marker.position;
}

QDateTime Autosave::recoveryStarted() const
{
    Marker marker;
    if (!recoveryAvailable(m_folder) || !readMarker(markerFile(), marker))
        return QDateTime();
    return marker.started;
}

bool Autosave::restore(QVector<EntryValue>& entries)
{
    const QString file = recoveryFile();
    if (file.isEmpty())
        return false;
    Csv csv;
    return csv.readCsv(file, entries);
}

void Autosave::discardRecovery()
{
    // A session that still runs keeps its files.
    if (!recoveryAvailable(m_folder))
        return;
    QFile::remove(autosaveFile());
    QFile::remove(markerFile());
}

bool Autosave::saveNow()
{
    m_timer.stop();
    m_pendingSince.invalidate();
    if (!m_active || !m_schedule || !ensureFolder())
        return false;
    const QString path = autosaveFile();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        report(tr("Can't save the schedule automatically to %1: %2")
                   .arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    QTextStream out(&file);
    // The lines the user's own files hold; Csv's writer is not used because
    // it tells each failure in a message box, and an autosave tells it once.
    for (int i = 0; i < m_schedule->size(); ++i)
        out << Csv::csvLine(m_schedule->at(i).getValues()) << '\n';
    const QString reason = commitSaveFile(file, out);
    if (!reason.isEmpty()) {
        report(tr("Can't save the schedule automatically to %1: %2")
                   .arg(QDir::toNativeSeparators(path), reason));
        return false;
    }
    m_problemReported = false;
    emit saved();
    return true;
}

bool Autosave::readMarker(const QString& path, Marker& marker)
{
    QByteArray bytes;
    QString why;
    if (!readRegularFile(path, fileLimit::autosaveMarker, bytes, why, QIODevice::Text))
        return false;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("pid"))
            marker.pid = value.toLongLong();
        else if (key == QLatin1String("host"))
            marker.host = value;
        else if (key == QLatin1String("program"))
            marker.program = value;
        else if (key == QLatin1String("started"))
            marker.started = QDateTime::fromString(value, Qt::ISODateWithMs);
        else if (key == QLatin1String("position"))
            marker.position = value.toInt();
    }
    return marker.pid > 0;
}

bool Autosave::sessionRunning(const Marker& marker)
{
    // A process on another machine cannot be looked at: its session counts
    // as running, and its files are left alone.
    if (!marker.host.isEmpty() && marker.host != QSysInfo::machineHostName())
        return true;
#ifdef Q_OS_UNIX
    if (marker.pid > std::numeric_limits<pid_t>::max())
        return false;
    if (::kill(pid_t(marker.pid), 0) != 0 && errno == ESRCH)
        return false;
#endif
#ifdef Q_OS_LINUX
    // The process id may have been given to another program since.
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(marker.pid)).symLinkTarget();
    if (!exe.isEmpty() && !marker.program.isEmpty()) {
        const QString name = QFileInfo(exe).fileName();
        if (name != marker.program && name != marker.program + QLatin1String(" (deleted)"))
            return false;
    }
#endif
    return true;
}

bool Autosave::writeMarker()
{
    if (!ensureFolder())
        return false;
    const QString path = markerFile();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        report(tr("Can't write the session marker %1: %2")
                   .arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << "pid=" << QCoreApplication::applicationPid() << '\n'
        << "host=" << QSysInfo::machineHostName() << '\n'
        << "program=" << programName() << '\n'
        << "started=" << m_started.toString(Qt::ISODateWithMs) << '\n'
        << "position=" << m_runPosition << '\n';
    const QString reason = commitSaveFile(file, out);
    if (!reason.isEmpty()) {
        report(tr("Can't write the session marker %1: %2")
                   .arg(QDir::toNativeSeparators(path), reason));
        return false;
    }
    return true;
}

bool Autosave::ensureFolder()
{
    if (QDir().mkpath(m_folder))
        return true;
    report(tr("Can't create the folder %1 for the schedule's autosave")
               .arg(QDir::toNativeSeparators(m_folder)));
    return false;
}

void Autosave::scheduleChanged()
{
    if (!m_active)
        return;
    if (!m_pendingSince.isValid())
        m_pendingSince.start();
    const qint64 longest = 4LL * m_delayMs;
    const qint64 left = qMax<qint64>(0, longest - m_pendingSince.elapsed());
    m_timer.start(int(qMin<qint64>(m_delayMs, left)));
}

void Autosave::report(const QString& message)
{
    if (m_problemReported)
        return;
    m_problemReported = true;
    emit problem(message);
}
