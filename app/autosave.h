#pragma once

#include "schedule/entryvalue.h"
#include "schedule/schedulelist.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>

#include <memory>

// Keeps a copy of the schedule in the data folder so that a crash loses no
// more than the last few seconds of editing. The copy goes to the folder,
// never to the user's own schedule file, a few seconds after the last change.
//
// Every session (one main window) has files of its own, named after an id
// made when it begins, so that several windows share the folder without
// touching each other's copies:
//   autosave-ID.csv     the schedule, as a schedule file holds it;
//   autosave-ID.lock    a QLockFile held while the session runs;
//   autosave-ID.marker  key=value lines: started (ISO date and time), file
//                       (the schedule file the window named, may be empty),
//                       position (the running entry, -1 without a run),
//                       exec (the numbers of the entries ticked to run,
//                       which a schedule file does not hold) and, when the
//                       session left its copy on purpose, ended (what ended
//                       it).
// A session whose lock nobody holds any more (its process is gone: QLockFile
// tells a stale lock) ended without end(): it crashed or was ended by a
// signal (leave()), and what it left can be recovered. The files are readable by their owner only.
//
// The owner's order at start: claimRecovery(), then restore() or
// discardRecovery() when it found one, then begin(); begin() writes the
// schedule at once. end() on a normal exit removes this session's files.
//
// The save after a change takes the schedule's shared values (a pointer per
// entry) and writes them on a worker thread, so the window never waits for
// the disk; one write at a time, and changes made meanwhile follow in one
// more write of the schedule as it is then. saveNow(), leave() and end()
// first let a write under way finish.
class Autosave : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultDelayMs = 3000;

    // folder empty: defaultFolder().
    explicit Autosave(
        ScheduleList* schedule, const QString& folder = QString(), QObject* parent = nullptr);
    // Leaves the files in place: only end() marks a session as ended cleanly.
    ~Autosave() override;

    // The program's data folder (QStandardPaths::AppDataLocation).
    static QString defaultFolder();

    QString folder() const { return m_folder; }
    // This session's files; empty before begin().
    QString autosaveFile() const;
    QString markerFile() const;
    QString lockFile() const;

    // The wait after the last change before the schedule is written.
    void setDelay(int ms);
    int delay() const { return m_delayMs; }
    // True while a change waits for its save.
    bool isSavePending() const { return m_timer.isActive() || m_writeAgain; }
    // True while a write runs on the worker thread.
    bool isWriting() const { return m_writer.isRunning(); }

    // Starts the session: takes its lock, writes the marker and the schedule
    // as it is now, then follows the schedule's changes. A recovery restored
    // before is removed once the schedule is written. False when a file could
    // not be written (reported through problem()).
    bool begin();
    // Ends the session cleanly: its files go, and nothing is left to recover.
    void end();
    // Ends the session, leaving the schedule as it is now for the next start
    // to offer: the files stay, the marker says what ended it ("SIGTERM"),
    // and the lock is released. False when the copy could not be written
    // (the lock is then kept, and the next start takes it for a crash).
    bool leave(const QString& endedBy);
    bool isActive() const { return m_active; }

    // The schedule entry a run stands at (-1: no run), kept in the marker so
    // that after a crash the run can go on from there. The entry is followed
    // when others are inserted or removed before it.
    void setRunPosition(int position);
    int runPosition() const;
    // The schedule file the window names, kept in the marker.
    void setScheduleFile(const QString& fileName);
    QString scheduleFile() const { return m_scheduleFile; }

    // Looks for a session in the folder that ended without end() and left a
    // schedule that is not empty; the newest such one is held, so that no
    // other window offers it as well. True when one is held.
    bool claimRecovery();
    bool hasRecovery() const { return m_recoveryLock != nullptr; }
    // What the held session left: its schedule copy, where its run stood (-1
    // without a run), its schedule file and when it began. Empty, -1 and
    // invalid without a recovery.
    QString recoveryFile() const;
    int recoveryRunPosition() const { return m_recovery.position; }
    QString recoveryScheduleFile() const { return m_recovery.file; }
    QDateTime recoveryStarted() const { return m_recovery.started; }
    // What ended the held session when it left its schedule on purpose
    // (leave()); empty after a crash.
    QString recoveryEndedBy() const { return m_recovery.endedBy; }
    // Reads the recovered entries into entries, replacing what it held, with
    // their Exec ticks; false without a recovery or when the file could not
    // be read.
    bool restore(QVector<EntryValue>& entries);
    // Removes what the held session left.
    void discardRecovery();

public slots:
    // Writes the schedule now, without waiting for the delay, on the
    // caller's thread.
    bool saveNow();
    // Writes the schedule on the worker thread; saved() or problem() tell
    // how it went.
    void saveLater();

signals:
    // The schedule was written to autosaveFile().
    void saved();
    // The autosave could not be written. Told once; again only after a
    // later write has succeeded.
    void problem(const QString& message);

private:
    struct Marker
    {
        QString id;
        QDateTime started;
        QString file;
        int position = -1;
        QVector<int> ticked; // entries ticked to run, from 0
        QString endedBy;
    };

    QString fileOf(const QString& id, const char* suffix) const;
    bool readMarker(const QString& id, Marker& marker) const;
    // The entries of the schedule ticked to run, from 0.
    QVector<int> tickedNow() const;
    // The marker's text for the schedule as it is now.
    QString markerText(int position, const QVector<int>& ticked) const;
    // Whether the marker on disk tells the run's place and ticks as they are.
    bool markerCurrent() const;
    bool writeMarker();
    void markerWritten(int position, const QVector<int>& ticked);
    void reportMarkerProblem(const QString& reason);
    bool writeSchedule();
    // Writes the values to path as a schedule file; the reason when it fails.
    static QString writeValues(const QString& path, const ScheduleSnapshot& values);
    // Writes text to path as a private file; the reason when it fails.
    static QString writeText(const QString& path, const QString& text);
    void written();
    void waitForWrite();
    // The lock before anything is written.
    bool prepareWrite();

    // What a write on the worker thread did: the marker first when it was
    // due (the schedule is written only after it), then the schedule.
    struct Written
    {
        bool markerDue = false;
        int position = -1;
        QVector<int> ticked;
        QString markerReason;
        QString reason;
    };
    void reportWriteProblem(const QString& reason);
    bool takeLock();
    void removeSessionFiles(const QString& id);
    void releaseRecovery(bool removeFiles);
    bool ensureFolder();
    void scheduleChanged();
    void report(const QString& message);

    QPointer<ScheduleList> m_schedule;
    QString m_folder;
    QString m_id;
    std::unique_ptr<QLockFile> m_lock;
    QTimer m_timer;
    QFutureWatcher<Written> m_writer;
    // The write whose outcome was told last.
    QFuture<Written> m_writtenFuture;
    // A save was asked for while a write ran.
    bool m_writeAgain = false;
    // How long changes have waited: a steady stream of them must not put the
    // save off for ever.
    QElapsedTimer m_pendingSince;
    int m_delayMs = defaultDelayMs;
    // The running entry by its id, so that edits around it do not lose it;
    // 0 without a run.
    quint64 m_runEntry = 0;
    // What the marker on disk says.
    bool m_markerWritten = false;
    int m_writtenPosition = -1;
    QVector<int> m_writtenTicked;
    QString m_scheduleFile;
    QDateTime m_started;
    QString m_endedBy;
    bool m_active = false;
    bool m_problemReported = false;
    // The crashed session held for recovery, and whether its schedule was
    // taken (its files then go once this session's copy is written).
    std::unique_ptr<QLockFile> m_recoveryLock;
    Marker m_recovery;
    bool m_recoveryTaken = false;
};
