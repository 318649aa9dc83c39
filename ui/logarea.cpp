#include "logarea.h"

#include <QDir>
#include <QFile>
#include <QTextCursor>
#include <QTextStream>

LogArea::LogArea(QWidget* parent, int maxBlocks)
    : QFrame(parent)
{
    setupUi(this);
    const QString defaultName
        = QStringLiteral("log-%1.dat")
              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd-hhmmss")));
    LogFileName->setText(QDir::current().absoluteFilePath(defaultName));
    // Every line ends with a line end, so the document always carries one
    // empty block after the last line; it must not count against the limit.
    LogDisp->document()->setMaximumBlockCount(maxBlocks > 0 ? maxBlocks + 1 : 0);
}

QString LogArea::logLine(const QDateTime& at, const QString& msg)
{
    return at.toString(QStringLiteral("yy/MM/dd hh:mm:ss.zzz: ")) + msg;
}

void LogArea::log(const QString& msg, const QColor& c)
{
    const QString line = logLine(QDateTime::currentDateTime(), msg);
    LogDisp->setTextColor(c);
    LogDisp->insertPlainText(line + QLatin1Char('\n'));
    LogDisp->moveCursor(QTextCursor::End);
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

void LogArea::appendToFile(const QString& line)
{
    // Opened for every line, so the file can be moved or renamed in between.
    const QString name = LogFileName->text();
    if (name.isEmpty())
        return;
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QTextStream out(&file);
    out << line << '\n';
}
