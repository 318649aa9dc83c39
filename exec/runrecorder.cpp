/*
 * Passes the steps of a run on to a RunHistory, with m_run as the gate: while it is negative the
 * recording calls do nothing, so callers need not ask whether there is a history. beginRun opens
 * the history on first use and takes the run's number; endRun writes the tally of unused lines,
 * flushes and closes the gate again.
 */
#include "exec/runrecorder.h"

#include "schedule/csv.h"

RunRecorder::RunRecorder(QObject* parent)
    : QObject(parent)
{
}

RunRecorder::~RunRecorder() = default;

bool RunRecorder::openHistory()
{
    // Opening is tried once, so a path set after the first attempt has no effect.
    if (m_tried)
        return m_history && !m_history->isBroken();
    m_tried = true;
    if (m_path == QLatin1String("-"))
        return false;
    m_history = std::make_unique<RunHistory>();
    connect(m_history.get(), &RunHistory::problem, this, &RunRecorder::problem);
    connect(m_history.get(), &RunHistory::notice, this, &RunRecorder::notice);
    return m_history->open(m_path.isEmpty() ? RunHistory::defaultPath() : m_path);
}

void RunRecorder::beginRun(const QString& scheduleFile, const QString& startedBy)
{
    // A run left open is closed first, so two runs never overlap here.
    if (m_run >= 0)
        endRun(QStringLiteral("stopped"));
    m_others = 0;
    if (!openHistory())
        return;
    m_run = m_history->beginRun(scheduleFile,
        scheduleFile.isEmpty() ? QString() : RunHistory::fileHash(scheduleFile), startedBy,
        QDateTime::currentDateTimeUtc(), m_station);
}

void RunRecorder::entryStarted(int position, const EntryValue& entry, const QDateTime& time)
{
    if (m_run >= 0)
        m_history->entryStarted(m_run, position, Csv::csvLine(entry.getValues()), time);
}

void RunRecorder::phase(int position, const QString& name)
{
    if (m_run >= 0)
        m_history->entryPhase(m_run, position, name, QDateTime::currentDateTimeUtc());
}

void RunRecorder::entryEnded(int position, const QString& outcome, const QString& reason)
{
    if (m_run >= 0)
        m_history->entryEnded(m_run, position, outcome, reason, QDateTime::currentDateTimeUtc());
}

void RunRecorder::sent(const QString& line)
{
    if (m_run >= 0)
        m_history->message(m_run, QStringLiteral("sent"), line, QDateTime::currentDateTimeUtc());
}

void RunRecorder::received(const QString& line)
{
    if (m_run >= 0)
        m_history->message(
            m_run, QStringLiteral("received"), line, QDateTime::currentDateTimeUtc());
}

void RunRecorder::receivedOther(const QString& line, int sample)
{
    if (m_run < 0)
        return;
    // The count includes the lines kept: with a sample of 100 and 250 lines, 100 are stored and
    // the note at the end says 250.
    if (++m_others <= sample)
        m_history->message(
            m_run, QStringLiteral("received"), line, QDateTime::currentDateTimeUtc());
}

void RunRecorder::endRun(const QString& outcome)
{
    if (m_run < 0)
        return;
    if (m_others > 0) {
        m_history->message(m_run, QStringLiteral("note"),
            QStringLiteral("%1 lines the run did not use were received").arg(m_others),
            QDateTime::currentDateTimeUtc());
        m_others = 0;
    }
    m_history->endRun(m_run, outcome, QDateTime::currentDateTimeUtc());
    m_history->flush();
    // Reset last, as the calls above still need the number.
    m_run = -1;
}

bool RunRecorder::waitUntilSent(int msecs)
{
    return !m_history || m_history->waitUntilSent(msecs);
}
