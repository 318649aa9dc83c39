#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include "schedule/entryvalue.h"

class QTextStream;

// Schedule files: one CSV line per entry, no header. An entry value turns
// itself into the fields of a line and back (EntryValue::getValues /
// setValues); no form is built to load or save.
//
// Writing goes through a save file, so an existing file stays as it was until
// the new contents are complete. A file that cannot be written or read is
// reported on the debug output and to the user in a non-modal message; the
// public slots return false then.
class Csv : public QObject
{
    Q_OBJECT

public:
    explicit Csv(QObject* parent = nullptr);

signals:
    // The text of the message shown to the user about a file that failed.
    void fileProblem(const QString& message);

private slots:
    void writeHeader(QTextStream& out);
    void writeBody(QTextStream& out, const QVector<EntryValue>& ses);
    void readBody(QTextStream& in, QVector<EntryValue>& ses);
    void writeCsvLine(QTextStream& out, const QStringList& contents);
    QStringList readCsvLine(const QString& line);

public:
    // One line of a schedule file (without its line end) from the fields of
    // an entry: quoted where needed, line breaks inside a field made blanks.
    static QString csvLine(const QStringList& contents);
    // The fields of one line of a schedule file.
    static QStringList fieldsOfLine(const QString& line);

public slots:
    bool writeCsv(const QString& filePath, const QVector<EntryValue>& ses);
    bool appendCsv(const QString& filePath, const QVector<EntryValue>& ses);
    bool readCsv(const QString& filePath, QVector<EntryValue>& ses);

private:
    bool saveBody(const QString& filePath, const QVector<EntryValue>& ses, bool append);
    void tellUser(const QString& text);
};
