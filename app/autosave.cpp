#include "app/autosave.h"

#include "exec/racecheck.h"
#include "exec/threadjob.h"

#include "app/privatefiles.h"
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
#include <QUuid>

#include <algorithm>

namespace {

const QLatin1String filePrefix("autosave-");
const char* const scheduleSuffix = ".csv";
const char* const markerSuffix = ".marker";
const char* const lockSuffix = ".lock";

// The marker's file line keeps any file name on one line.
QString encodedName(const QString& name)
{
    return QString::fromLatin1(name.toUtf8().toPercentEncoding("/:.()+,=@"));
}

QString decodedName(const QString& text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toLatin1()));
}

QString lockProblem(QLockFile::LockError error)
{
    switch (error) {
    case QLockFile::LockFailedError:
        return Autosave::tr("another session holds it");
    case QLockFile::PermissionError:
        return Autosave::tr("permission denied");
    default:
        return Autosave::tr("unknown error");
    }
}

// A lock that names this very process (a process id given again, as after a
// restart in a container) looks alive to QLockFile. It was left by an earlier
// process when nobody holds it: a living holder, in this process too, keeps
// the file locked, and removeStaleLockFile() takes it away only then.
bool isLeftByEarlierSelf(QLockFile& lock)
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.error() != QLockFile::LockFailedError || !lock.getLockInfo(&pid, &host, &application))
        return false;
    if (pid != QCoreApplication::applicationPid() || host != QSysInfo::machineHostName())
        return false;
    return lock.removeStaleLockFile();
}

} // namespace

Autosave::Autosave(ScheduleList* schedule, const QString& folder, QObject* parent)
    : QObject(parent)
    , m_schedule(schedule)
    , m_folder(folder.isEmpty() ? defaultFolder() : folder)
    , m_id(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Autosave::saveLater);
    connect(&m_writer, &QFutureWatcherBase::finished, this, [this] {
        written();
        if (m_writeAgain && m_active)
            saveLater();
    });
    if (schedule) {
        connect(schedule, &ScheduleList::inserted, this, &Autosave::scheduleChanged);
        connect(schedule, &ScheduleList::removed, this, &Autosave::scheduleChanged);
        connect(schedule, &ScheduleList::changed, this, &Autosave::scheduleChanged);
        connect(schedule, &ScheduleList::valuesChanged, this, &Autosave::scheduleChanged);
    }
}

// The locks are let go (QLockFile removes its file); the schedule and the
// marker stay, so the session is recovered as one that crashed. A write under
// way finishes first.
Autosave::~Autosave()
{
    m_writer.waitForFinished();
    racecheck::acquire(&m_writer);
}

QString Autosave::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString Autosave::fileOf(const QString& id, const char* suffix) const
{
    return QDir(m_folder).filePath(filePrefix + id + QLatin1String(suffix));
}

QString Autosave::autosaveFile() const
{
    return fileOf(m_id, scheduleSuffix);
}

QString Autosave::markerFile() const
{
    return fileOf(m_id, markerSuffix);
}

QString Autosave::lockFile() const
{
    return fileOf(m_id, lockSuffix);
}

void Autosave::setDelay(int ms)
{
    m_delayMs = qMax(0, ms);
}

bool Autosave::begin()
{
    if (m_active)
        return true;
    m_active = true;
    m_started = QDateTime::currentDateTime();
    m_markerWritten = false;
    return saveNow();
}

void Autosave::end()
{
    waitForWrite();
    m_active = false;
    m_timer.stop();
    m_pendingSince.invalidate();
    if (m_lock && m_lock->isLocked()) {
        removeSessionFiles(m_id);
        m_lock->unlock();
    }
    m_lock.reset();
    // A recovery still waiting for its answer is offered again next time.
    releaseRecovery(false);
}

bool Autosave::leave(const QString& endedBy)
{
    if (!m_active)
        return false;
    // A write under way ends first: its marker does not stand for this one.
    waitForWrite();
    m_endedBy = endedBy;
    // The marker is written again with its reason, the schedule as it is now.
    m_markerWritten = false;
    if (!saveNow())
        return false;
    m_active = false;
    m_lock->unlock();
    m_lock.reset();
    releaseRecovery(false);
    return true;
}

void Autosave::setRunPosition(int position)
{
    const quint64 entry = m_schedule && position >= 0 && position < m_schedule->size()
        ? m_schedule->idAt(position)
        : 0;
    if (entry == m_runEntry)
        return;
    m_runEntry = entry;
    if (!m_active)
        return;
    // The position is counted in the schedule as written: a change waiting
    // for its save goes out with it.
    if (isSavePending())
        saveNow();
    else if (m_lock && m_lock->isLocked())
        writeMarker();
}

int Autosave::runPosition() const
{
    return m_runEntry && m_schedule ? m_schedule->indexOfId(m_runEntry) : -1;
}

void Autosave::setScheduleFile(const QString& fileName)
{
    if (fileName == m_scheduleFile)
        return;
    m_scheduleFile = fileName;
    if (m_active && m_lock && m_lock->isLocked())
        writeMarker();
}

bool Autosave::claimRecovery()
{
    if (m_recoveryLock)
        return true;
    const QStringList markers = QDir(m_folder).entryList(
        { filePrefix + QLatin1Char('*') + QLatin1String(markerSuffix) }, QDir::Files, QDir::Name);
    QVector<Marker> sessions;
    for (const QString& name : markers) {
        Marker marker;
        marker.id = name.mid(
            filePrefix.size(), name.size() - filePrefix.size() - int(qstrlen(markerSuffix)));
        if (marker.id != m_id && readMarker(marker.id, marker))
            sessions << marker;
    }
    // The newest first: the one the user last worked in.
    std::stable_sort(sessions.begin(), sessions.end(),
        [](const Marker& a, const Marker& b) { return a.started > b.started; });
    for (const Marker& session : qAsConst(sessions)) {
        auto lock = std::make_unique<QLockFile>(fileOf(session.id, lockSuffix));
        // Only a lock whose process is gone is stale, however old it is.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0) && !(isLeftByEarlierSelf(*lock) && lock->tryLock(0)))
            continue;
        if (QFileInfo(fileOf(session.id, scheduleSuffix)).size() <= 0) {
            // Nothing worth offering: tidied away.
            removeSessionFiles(session.id);
            lock->unlock();
            continue;
        }
        m_recoveryLock = std::move(lock);
        m_recovery = session;
        m_recoveryTaken = false;
        return true;
    }
    return false;
}

QString Autosave::recoveryFile() const
{
    return hasRecovery() ? fileOf(m_recovery.id, scheduleSuffix) : QString();
}

bool Autosave::restore(QVector<EntryValue>& entries)
{
    if (!hasRecovery())
        return false;
    entries.clear();
    Csv csv;
    if (!csv.readCsv(recoveryFile(), entries))
        return false;
    for (const int i : qAsConst(m_recovery.ticked)) {
        if (i < entries.size())
            entries[i].exec = true;
    }
    // The crashed session's files stay until this session's copy holds the
    // entries.
    m_recoveryTaken = true;
    return true;
}

void Autosave::discardRecovery()
{
    releaseRecovery(true);
}

void Autosave::releaseRecovery(bool removeFiles)
{
    if (!m_recoveryLock)
        return;
    if (removeFiles)
        removeSessionFiles(m_recovery.id);
    m_recoveryLock->unlock();
    m_recoveryLock.reset();
    m_recovery = Marker();
    m_recoveryTaken = false;
}

void Autosave::removeSessionFiles(const QString& id)
{
    QFile::remove(fileOf(id, scheduleSuffix));
    QFile::remove(fileOf(id, markerSuffix));
}

void Autosave::waitForWrite()
{
    if (!m_writer.isRunning())
        return;
    m_writer.waitForFinished();
    racecheck::acquire(&m_writer);
    // Its outcome is told now, not when the event loop comes to it.
    written();
}

bool Autosave::prepareWrite()
{
    return m_active && m_schedule && takeLock();
}

bool Autosave::markerCurrent() const
{
    return m_markerWritten && m_writtenPosition == runPosition() && m_writtenTicked == tickedNow();
}

bool Autosave::saveNow()
{
    waitForWrite();
    m_timer.stop();
    m_pendingSince.invalidate();
    m_writeAgain = false;
    if (!prepareWrite())
        return false;
    // The marker first: a schedule copy without one is never offered.
    if (!markerCurrent() && !writeMarker())
        return false;
    if (!writeSchedule())
        return false;
    if (m_recoveryTaken)
        releaseRecovery(true);
    m_problemReported = false;
    emit saved();
    return true;
}

void Autosave::saveLater()
{
    m_timer.stop();
    m_pendingSince.invalidate();
    if (m_writer.isRunning()) {
        // The schedule as it is when this write ends goes next.
        m_writeAgain = true;
        return;
    }
    m_writeAgain = false;
    if (!prepareWrite())
        return;
    // Both files are written on the worker, each flushed to disk, which can
    // take a while on a busy disk; the marker first, as saveNow() does.
    Written due;
    QString marker;
    if (!markerCurrent()) {
        due.markerDue = true;
        due.position = runPosition();
        due.ticked = tickedNow();
        marker = markerText(due.position, due.ticked);
    }
    m_writer.setFuture(runOnThreadOfItsOwn(&m_writer,
        [due, marker, markerPath = markerFile(), path = autosaveFile(),
            values = m_schedule->snapshot()]() mutable {
            if (due.markerDue)
                due.markerReason = writeText(markerPath, marker);
            if (due.markerReason.isEmpty())
                due.reason = writeValues(path, values);
            return due;
        }));
}

void Autosave::written()
{
    racecheck::acquire(&m_writer);
    // Told once: waitForWrite() may come before the queued signal.
    const QFuture<Written> done = m_writer.future();
    if (done.isCanceled() || done.resultCount() == 0 || m_writtenFuture == done)
        return;
    m_writtenFuture = done;
    const Written outcome = done.result();
    if (!outcome.markerReason.isEmpty()) {
        reportMarkerProblem(outcome.markerReason);
        return;
    }
    if (outcome.markerDue)
        markerWritten(outcome.position, outcome.ticked);
    const QString& reason = outcome.reason;
    if (reason.isEmpty()) {
        if (m_recoveryTaken)
            releaseRecovery(true);
        m_problemReported = false;
        emit saved();
    } else {
        reportWriteProblem(reason);
    }
}

bool Autosave::takeLock()
{
    if (m_lock && m_lock->isLocked())
        return true;
    if (!ensureFolder())
        return false;
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(lockFile());
        m_lock->setStaleLockTime(0);
    }
    if (m_lock->tryLock(0))
        return true;
    report(tr("Can't lock %1 for the schedule's autosave: %2")
               .arg(QDir::toNativeSeparators(lockFile()), lockProblem(m_lock->error())));
    return false;
}

QString Autosave::writeValues(const QString& path, const ScheduleSnapshot& values)
{
    QString reason;
    if (makePrivateFile(path, &reason)) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
            QTextStream out(&file);
            // The lines the user's own files hold; Csv's writer is not used
            // because it tells each failure in a message box, and an autosave
            // tells it once.
            for (const SharedEntryValue& value : values)
                out << Csv::csvLine(value->getValues()) << '\n';
            reason = commitSaveFile(file, out);
        } else {
            reason = file.errorString();
        }
    }
    return reason;
}

bool Autosave::writeSchedule()
{
    const QString reason = writeValues(autosaveFile(), m_schedule->snapshot());
    if (reason.isEmpty())
        return true;
    reportWriteProblem(reason);
    return false;
}

void Autosave::reportWriteProblem(const QString& reason)
{
    report(tr("Can't save the schedule automatically to %1: %2")
               .arg(QDir::toNativeSeparators(autosaveFile()), reason));
}

bool Autosave::readMarker(const QString& id, Marker& marker) const
{
    QByteArray bytes;
    QString why;
    if (!readRegularFile(
            fileOf(id, markerSuffix), fileLimit::autosaveMarker, bytes, why, QIODevice::Text))
        return false;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("started"))
            marker.started = QDateTime::fromString(value, Qt::ISODateWithMs);
        else if (key == QLatin1String("file"))
            marker.file = decodedName(value);
        else if (key == QLatin1String("position"))
            marker.position = qMax(-1, value.toInt());
        else if (key == QLatin1String("ended"))
            marker.endedBy = value;
        else if (key == QLatin1String("exec")) {
            for (const QString& number : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                const int n = number.trimmed().toInt(&ok);
                if (ok && n >= 1 && !marker.ticked.contains(n - 1))
                    marker.ticked << n - 1;
            }
        }
    }
    return true;
}

QVector<int> Autosave::tickedNow() const
{
    QVector<int> ticked;
    for (int i = 0; m_schedule && i < m_schedule->size(); ++i) {
        if (m_schedule->at(i).exec)
            ticked << i;
    }
    return ticked;
}

QString Autosave::markerText(int position, const QVector<int>& ticked) const
{
    QString text;
    QTextStream out(&text);
    out << "started=" << m_started.toString(Qt::ISODateWithMs) << '\n'
        << "file=" << encodedName(m_scheduleFile) << '\n'
        << "position=" << position << '\n';
    if (!ticked.isEmpty()) {
        QStringList numbers;
        for (const int i : ticked)
            numbers << QString::number(i + 1);
        out << "exec=" << numbers.join(QLatin1Char(',')) << '\n';
    }
    if (!m_endedBy.isEmpty())
        out << "ended=" << m_endedBy << '\n';
    out.flush();
    return text;
}

QString Autosave::writeText(const QString& path, const QString& text)
{
    QString reason;
    if (makePrivateFile(path, &reason)) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
            QTextStream out(&file);
            out.setCodec("UTF-8");
            out << text;
            reason = commitSaveFile(file, out);
        } else {
            reason = file.errorString();
        }
    }
    return reason;
}

bool Autosave::writeMarker()
{
    // A marker the worker is writing must not land after this one.
    waitForWrite();
    const int position = runPosition();
    const QVector<int> ticked = tickedNow();
    const QString reason = writeText(markerFile(), markerText(position, ticked));
    if (!reason.isEmpty()) {
        reportMarkerProblem(reason);
        return false;
    }
    markerWritten(position, ticked);
    return true;
}

void Autosave::markerWritten(int position, const QVector<int>& ticked)
{
    m_markerWritten = true;
    m_writtenPosition = position;
    m_writtenTicked = ticked;
}

void Autosave::reportMarkerProblem(const QString& reason)
{
    report(tr("Can't write the session marker %1: %2")
               .arg(QDir::toNativeSeparators(markerFile()), reason));
}

bool Autosave::ensureFolder()
{
    QString reason;
    if (makePrivateFolder(m_folder, &reason))
        return true;
    report(tr("Can't create the folder %1 for the schedule's autosave: %2")
               .arg(QDir::toNativeSeparators(m_folder), reason));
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
