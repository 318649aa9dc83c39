#pragma once

#include "ui_logarea.h"

#include <QColor>
#include <QDateTime>
#include <QFrame>
#include <QString>

// The program's log: time-stamped coloured lines in a pane, optionally also
// appended to a log file, with verbose lines admitted on request.
class LogArea : public QFrame, public Ui_LogArea
{
    Q_OBJECT

public:
    LogArea(QWidget* parent, int maxBlocks);

    // The text of one log line written at the given moment.
    static QString logLine(const QDateTime& at, const QString& msg);

public slots:
    void log(const QString& msg, const QColor& c);
    void log(const QString& msg);
    void vlog(const QString& msg, const QColor& c);
    void vlog(const QString& msg);

private:
    void appendToFile(const QString& line);
};
