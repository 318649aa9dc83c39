#pragma once

#include "ui_logarea.h"

#include <QColor>
#include <QDateTime>
#include <QFrame>
#include <QString>

#include <memory>

class QFile;

// The program's log: time-stamped coloured lines in a pane, also appended to
// a log file (by default one in the data folder), with verbose lines admitted
// on request. The file is kept open and moved aside to NAME.1 (NAME.2, ...)
// once it would grow past its size limit. A file deleted or moved away while
// it is open is made again at its name with the next line. A log file or
// folder the program makes is readable by its owner only.
class LogArea : public QFrame, public Ui_LogArea
{
    Q_OBJECT

public:
    static constexpr qint64 defaultMaxFileSize = 5 * 1024 * 1024;
    static constexpr int defaultKeptFiles = 3;

    LogArea(QWidget* parent, int maxBlocks);
    ~LogArea() override;

    // The text of one log line written at the given moment.
    static QString logLine(const QDateTime& at, const QString& msg);
    // Where the log file goes unless the user names another: log/ in the
    // program's data folder.
    static QString defaultFolder();

    // The size a log file may reach before it is moved aside; 0: no limit.
    void setMaxFileSize(qint64 bytes);
    qint64 maxFileSize() const { return m_maxFileSize; }
    // How many files moved aside are kept (NAME.1 is the newest).
    void setKeptFiles(int count);
    int keptFiles() const { return m_keptFiles; }

public slots:
    void log(const QString& msg, const QColor& c);
    void log(const QString& msg);
    void vlog(const QString& msg, const QColor& c);
    void vlog(const QString& msg);

private:
    void showLine(const QString& line, const QColor& c);
    void appendToFile(const QString& line);
    bool openFile(const QString& path);
    // Whether the open file is still the one its name leads to (it was not
    // deleted, nor moved away).
    bool isFileAtItsName() const;
    void closeFile();
    void rotate(const QString& path);
    void reportFailure(const QString& path, const QString& reason);

    std::unique_ptr<QFile> m_file;
    QString m_defaultPath;
    // The file whose failure was told; it is not told again.
    QString m_reportedPath;
    // The open file ends inside a line.
    bool m_needsLineEnd = false;
    qint64 m_maxFileSize = defaultMaxFileSize;
    int m_keptFiles = defaultKeptFiles;
};
