#include "schedule/csv.h"

#include "schedule/savefile.h"
#include "text/items.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSaveFile>
#include <QTextStream>

Csv::Csv(QObject* parent)
    : QObject(parent)
{
}

void Csv::writeHeader(QTextStream& out)
{
    // A schedule file has no header line.
    Q_UNUSED(out);
}

void Csv::writeBody(QTextStream& out, const QVector<EntryValue>& ses)
{
    for (const EntryValue& entry : ses)
        writeCsvLine(out, entry.getValues());
}

void Csv::readBody(QTextStream& in, QVector<EntryValue>& ses)
{
    // Every line starts from a new entry; the defaults are worked out once.
    const EntryValue fresh = EntryValue::newEntry();
    int lineNo = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo;
        const QStringList fields = readCsvLine(line);
        EntryValue entry = fresh;
        entry.selectCrystalForTarget();
        QStringList errors;
        QStringList warnings;
        if (!entry.setValues(fields, errors, warnings))
            qDebug().noquote() << QStringLiteral("Schedule line %1: %2")
                                      .arg(lineNo)
                                      .arg(errors.join(QStringLiteral(" / ")));
        // The entry keeps its problems on its error button; it is kept in any case.
        ses.append(std::move(entry));
    }
}

QString Csv::csvLine(const QStringList& contents)
{
    QString line;
    int length = contents.size() + 2;
    for (const QString& field : contents)
        length += field.size() + 2;
    line.reserve(length);
    for (int i = 0; i < contents.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        const QString& field = contents.at(i);
        // One entry is one line: a line break inside a field would split it in two.
        if (field.contains(QLatin1Char('\r')) || field.contains(QLatin1Char('\n'))) {
            QString oneLine = field;
            oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
            oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
            line += quoteCsvItem(oneLine);
        } else {
            line += quoteCsvItem(field);
        }
    }
    // A line that ends in a comma loses its empty last field on reading; an
    // empty quoted field keeps it.
    if (!contents.isEmpty() && contents.last().isEmpty())
        line += QLatin1String("\"\"");
    return line;
}

void Csv::writeCsvLine(QTextStream& out, const QStringList& contents)
{
    // The stream is flushed once, when the file is committed: a failed write
    // shows there, and a long schedule is not written line by line.
    out << csvLine(contents) << QLatin1Char('\n');
}

QStringList Csv::fieldsOfLine(const QString& line)
{
    QStringList fields;
    QString rest = line;
    while (!rest.isEmpty()) {
        QString field;
        rest = takeCsvItem(rest, field);
        fields.append(field);
    }
    return fields;
}

QStringList Csv::readCsvLine(const QString& line)
{
    return fieldsOfLine(line);
}

bool Csv::writeCsv(const QString& filePath, const QVector<EntryValue>& ses)
{
    return saveBody(filePath, ses, false);
}

bool Csv::appendCsv(const QString& filePath, const QVector<EntryValue>& ses)
{
    return saveBody(filePath, ses, true);
}

bool Csv::readCsv(const QString& filePath, QVector<EntryValue>& ses)
{
    const QString shown = QDir::toNativeSeparators(filePath);
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Can't open" << filePath << "to read";
        tellUser(tr("Can't open %1 to read: %2").arg(shown, file.errorString()));
        return false;
    }
    QTextStream stream(&file);
    QString text = stream.readAll();
    if (file.error() != QFileDevice::NoError) {
        qDebug() << "Can't read" << filePath << ":" << file.errorString();
        tellUser(tr("Can't read %1: %2. Nothing was loaded.").arg(shown, file.errorString()));
        return false;
    }
    file.close();
    // A text schedule never holds a NUL; such a file was picked by mistake and
    // would only fill the schedule with junk entries.
    if (text.contains(QChar(0))) {
        qDebug() << "Not a schedule file (binary data):" << filePath;
        tellUser(
            tr("%1 is not a schedule file: it holds binary data. Nothing was loaded.").arg(shown));
        return false;
    }
    QTextStream in(&text, QIODevice::ReadOnly);
    readBody(in, ses);
    return true;
}

bool Csv::saveBody(const QString& filePath, const QVector<EntryValue>& ses, bool append)
{
    const QString shown = QDir::toNativeSeparators(filePath);
    const char* const purpose = append ? "to append" : "to write";
    const QString cantOpen
        = append ? tr("Can't open %1 to append: %2") : tr("Can't open %1 to write: %2");

    // Appending copies the old bytes into the new file first, so that a failure
    // on the way leaves the old file whole.
    QByteArray old;
    if (append && QFile::exists(filePath)) {
        QFile existing(filePath);
        if (!existing.open(QIODevice::ReadOnly)) {
            qDebug() << "Can't open" << filePath << purpose;
            tellUser(cantOpen.arg(shown, existing.errorString()));
            return false;
        }
        old = existing.readAll();
        if (existing.error() != QFileDevice::NoError) {
            qDebug() << "Can't open" << filePath << purpose;
            tellUser(cantOpen.arg(shown, existing.errorString()));
            return false;
        }
    }

    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qDebug() << "Can't open" << filePath << purpose;
        tellUser(cantOpen.arg(shown, file.errorString()));
        return false;
    }
    if (!old.isEmpty()) {
        file.setTextModeEnabled(false);
        file.write(old);
        file.setTextModeEnabled(true);
        // The old last line may lack its line end; the new lines must not join it.
        if (!old.endsWith('\n'))
            file.write("\n");
    }

    QTextStream out(&file);
    writeHeader(out);
    writeBody(out, ses);
    const QString reason = commitSaveFile(file, out);
    if (!reason.isEmpty()) {
        qDebug() << "Can't write" << filePath << ":" << reason;
        tellUser(tr("Can't write %1: %2. The file was left as it was.").arg(shown, reason));
        return false;
    }
    return true;
}

void Csv::tellUser(const QString& text)
{
    emit fileProblem(text);
    // Without a widget application (tools, benchmarks) there is no one to show it to.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Schedule file"), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}
