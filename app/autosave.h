#pragma once

#include "schedule/entryvalue.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>

class ScheduleList;

// Keeps a copy of the schedule in the data folder so that a crash loses no
// more than the last few seconds of editing. The copy goes to autosave.csv in
// that folder, never to the user's own schedule file, a few seconds after the
// last change. While a session runs, session.lock in the folder names its
// process; a marker left by a process that is gone means the session crashed,
// and its autosave (with where its run stood) can be recovered.
//
// The owner's order at start: recoveryAvailable(), then restore() or
// discardRecovery(), then begin(); begin() writes the schedule at once and
// replaces what an earlier session left. end() on a normal exit removes both
// files.
//
// The marker is a text file of key=value lines: pid, host, program, started
// (ISO date and time) and position (the run's entry, -1 without a run).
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
    static QString autosaveFileIn(const QString& folder);
    static QString markerFileIn(const QString& folder);

    QString folder() const { return m_folder; }
    QString autosaveFile() const { return autosaveFileIn(m_folder); }
    QString markerFile() const { return markerFileIn(m_folder); }

    // The wait after the last change before the schedule is written.
    void setDelay(int ms);
    int delay() const { return m_delayMs; }
    // True while a change waits for its save.
    bool isSavePending() const { return m_timer.isActive(); }

    // Starts the session: writes the marker and the schedule as it is now,
    // then follows the schedule's changes. False when another session that
    // still runs uses the folder (nothing is saved then) or when a file could
    // not be written (reported through problem()).
    bool begin();
    // Ends the session cleanly: nothing is left to recover.
    void end();
    bool isActive() const { return m_active; }

    // The entry a run stands at (-1: no run), kept in the marker so that
    // after a crash the run can go on from there.
    void setRunPosition(int position);
    int runPosition() const { return m_runPosition; }

    // True when a session that is no longer running left its marker and a
    // schedule that is not empty in the folder.
    static bool recoveryAvailable(const QString& folder = QString());
    // The autosave to recover, or an empty text when there is none.
    QString recoveryFile() const;
    // Where the crashed session's run stood, -1 without a run or recovery.
    int recoveryRunPosition() const;
    // When the crashed session began; invalid without a recovery.
    QDateTime recoveryStarted() const;
    // Appends the recovered entries; false without a recovery or when the
    // file could not be read.
    bool restore(QVector<EntryValue>& entries);
    // Removes what a crashed session left.
    void discardRecovery();

public slots:
    // Writes the schedule now, without waiting for the delay.
    bool saveNow();

signals:
    // The schedule was written to autosaveFile().
    void saved();
    // The autosave could not be written. Told once; again only after a
    // later write has succeeded.
    void problem(const QString& message);

private:
    struct Marker
    {
        qint64 pid = 0;
        QString host;
        QString program;
        QDateTime started;
        int position = -1;
    };

    static bool readMarker(const QString& path, Marker& marker);
    static bool sessionRunning(const Marker& marker);
    bool writeMarker();
    bool ensureFolder();
    void scheduleChanged();
    void report(const QString& message);

    QPointer<ScheduleList> m_schedule;
    QString m_folder;
    QTimer m_timer;
    // How long changes have waited: a steady stream of them must not put the
    // save off for ever.
    QElapsedTimer m_pendingSince;
    int m_delayMs = defaultDelayMs;
    int m_runPosition = -1;
    QDateTime m_started;
    bool m_active = false;
    bool m_problemReported = false;
};
