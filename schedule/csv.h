#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include "schedule/entryvalue.h"

class QTextStream;

// Schedule files: one CSV line per entry. An entry value turns itself into
// the fields of a line and back (EntryValue::getValues / setValues); no form
// is built to load or save.
//
// Reading takes UTF-8 (a byte order mark is dropped) or, for files from older
// tools, Shift-JIS (CP932); a file that is neither is read with the locale's
// codec as before, with a warning. A first line holding our column captions
// is skipped. Both are told through loadNote, and readCsv hands back the
// encoding it read so that the schedule can be saved in it again. Writing
// uses the encoding asked for, UTF-8 (without a byte order mark) by default;
// an entry that CP932 cannot hold is refused, never written with '?' in its
// place. saveNote tells which encoding a file was written in.
//
// Writing goes through a save file, so an existing file stays as it was until
// the new contents are complete. A file that cannot be written or read is
// reported on the debug output and by fileProblem, which a window shows in a
// message; the public slots return false then.
class Csv : public QObject
{
    Q_OBJECT

public:
    enum class Encoding { Utf8, Cp932 };
    Q_ENUM(Encoding)

    explicit Csv(QObject* parent = nullptr);

    // How an encoding is named to the user ("Shift-JIS (CP932)").
    static QString encodingName(Encoding encoding);

    // The captions of the 18 fixed columns, as the first line of a file may
    // hold them.
    static QStringList headerCaptions();
    // Whether a line is such a caption line: its first six fields are our
    // first six captions, in any case and with blanks around them.
    static bool isHeaderLine(const QString& line);

signals:
    // The text of the message for the user about a file that failed.
    void fileProblem(const QString& message);
    // What a load found worth telling: the encoding it read, a skipped header
    // line, a file without entries. warning is set when the file could not be
    // decoded cleanly or holds no entries.
    void loadNote(const QString& text, bool warning);
    // Which file was written, and in which encoding.
    void saveNote(const QString& text);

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
    // The entry of one line of a schedule, read from a file or pasted: a copy
    // of fresh (a new entry) takes the line's fields. What the import found
    // stays with the entry (importErrors, importFindings) and names the line,
    // counted from 1.
    static EntryValue entryOfLine(const EntryValue& fresh, const QStringList& fields, int lineNo);

public slots:
    bool writeCsv(const QString& filePath, const QVector<EntryValue>& ses,
        Encoding encoding = Encoding::Utf8);
    bool appendCsv(const QString& filePath, const QVector<EntryValue>& ses,
        Encoding encoding = Encoding::Utf8);
    // A file that is not a regular file, or larger than a schedule may be, is
    // refused before any of it is read. readAs, when given, receives the
    // encoding the file was read in.
    bool readCsv(const QString& filePath, QVector<EntryValue>& ses, Encoding* readAs = nullptr);

private:
    bool saveBody(
        const QString& filePath, const QVector<EntryValue>& ses, bool append, Encoding encoding);
    // The text of a file's bytes, the encoding it was read in (UTF-8 unless it
    // was Shift-JIS), and the note telling which encoding was used.
    QString decode(const QByteArray& bytes, const QString& shown, Encoding& encoding);
    // Empty when every entry can be written in the encoding, otherwise the
    // reason why not.
    static QString unencodable(const QVector<EntryValue>& ses, Encoding encoding);
    void tellUser(const QString& text);
};
