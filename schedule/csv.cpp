#include "schedule/csv.h"

#include "schedule/savefile.h"
#include "text/items.h"
#include "text/logcategories.h"
#include "text/regularfile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

#include <algorithm>

namespace {

const char utf8Bom[] = "\xEF\xBB\xBF";

// Qt offers CP932 under this name (ICU's Windows-compatible Shift_JIS).
QTextCodec* cp932Codec()
{
    return QTextCodec::codecForName("CP932");
}

// The text of bytes when UTF-8 decodes every one of them.
bool strictUtf8(const QByteArray& bytes, QString& text)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    text = QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// The text of bytes when CP932 decodes every one of them. The ICU codec does
// not count invalid bytes: they show as U+FFFD, which no CP932 byte stands
// for, and a lead byte at the very end is held back silently, so a line end
// goes after it to bring it out.
bool strictCp932(const QByteArray& bytes, QString& text)
{
    QTextCodec* codec = cp932Codec();
    if (!codec)
        return false;
    const QByteArray closed = bytes + '\n';
    QTextCodec::ConverterState state;
    text = codec->toUnicode(closed.constData(), closed.size(), &state);
    if (state.invalidChars != 0 || state.remainingChars != 0
        || text.contains(QChar(QChar::ReplacementCharacter)) || !text.endsWith(QLatin1Char('\n')))
        return false;
    text.chop(1);
    return true;
}

bool hasUnpairedSurrogate(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate())
            continue;
        if (!c.isHighSurrogate() || i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
            return true;
        ++i;
    }
    return false;
}

// Puts U+FFFD in place of every surrogate without its partner; returns the
// lines (counted from 1) where that happened, each once.
QVector<int> replaceUnpairedSurrogates(QString& text)
{
    QVector<int> lines;
    int line = 1;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n'))
            ++line;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (!c.isSurrogate())
            continue;
        text[i] = QChar(QChar::ReplacementCharacter);
        if (lines.isEmpty() || lines.last() != line)
            lines << line;
    }
    return lines;
}

} // namespace

Csv::Csv(QObject* parent)
    : QObject(parent)
{
}

QStringList Csv::headerCaptions()
{
    return { QStringLiteral("Holder No."), QStringLiteral("Sample ID"),
        QStringLiteral("Sample Description/Comment"), QStringLiteral("Ref. Sample"),
        QStringLiteral("File Name"), QStringLiteral("Target Elm."), QStringLiteral("Target Edge"),
        QStringLiteral("M. Dark"), QStringLiteral("Tuning"), QStringLiteral("Mono. Cryst."),
        QStringLiteral("Scan Type"), QStringLiteral("Meas. Mode"),
        QStringLiteral("Block Def. Type"), QStringLiteral("Std. Type"), QStringLiteral("Def. File"),
        QStringLiteral("Meas. Time(s)"), QStringLiteral("Blocks"), QStringLiteral("Unit") };
}

bool Csv::isHeaderLine(const QString& line)
{
    // Six captions: no entry has "Target Elm." as its element, and tools that
    // wrote the header differ in the later captions (block columns, units).
    const int compared = 6;
    const QStringList fields = fieldsOfLine(line);
    if (fields.size() < compared)
        return false;
    const QStringList captions = headerCaptions();
    for (int i = 0; i < compared; ++i) {
        if (fields.at(i).trimmed().compare(captions.at(i), Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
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
        // Only the first line may be a header; the line numbers stay those of the file.
        if (lineNo == 1 && isHeaderLine(line)) {
            emit loadNote(tr("Header line skipped."), false);
            continue;
        }
        EntryValue entry = entryOfLine(fresh, readCsvLine(line), lineNo);
        if (!entry.importErrors.isEmpty())
            qCDebug(lcSchedule).noquote()
                << QStringLiteral("Schedule line %1: %2")
                       .arg(lineNo)
                       .arg(entry.importErrors.join(QStringLiteral(" / ")));
        // The entry keeps its problems on its error button; it is kept in any case.
        ses.append(std::move(entry));
    }
}

EntryValue Csv::entryOfLine(const EntryValue& fresh, const QStringList& fields, int lineNo)
{
    EntryValue entry = fresh;
    QStringList errors;
    QStringList warnings;
    entry.setValues(fields, lineNo, errors, warnings);
    return entry;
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
    return splitCsvLine(line);
}

QStringList Csv::readCsvLine(const QString& line)
{
    return fieldsOfLine(line);
}

bool Csv::writeCsv(const QString& filePath, const QVector<EntryValue>& ses, Encoding encoding)
{
    return saveBody(filePath, ses, false, encoding);
}

bool Csv::appendCsv(const QString& filePath, const QVector<EntryValue>& ses, Encoding encoding)
{
    return saveBody(filePath, ses, true, encoding);
}

bool Csv::readCsv(const QString& filePath, QVector<EntryValue>& ses, Encoding* readAs)
{
    const QString shown = QDir::toNativeSeparators(filePath);
    QByteArray bytes;
    QString why;
    if (!readRegularFile(filePath, fileLimit::schedule, bytes, why, QIODevice::Text)) {
        qCDebug(lcSchedule) << "Can't open" << filePath << "to read";
        tellUser(tr("Can't open %1 to read: %2").arg(shown, why));
        return false;
    }
    Encoding encoding = Encoding::Utf8;
    QString text = decode(bytes, shown, encoding);
    // A text schedule never holds a NUL; such a file was picked by mistake and
    // would only fill the schedule with junk entries.
    if (text.contains(QChar(0))) {
        qCDebug(lcSchedule) << "Not a schedule file (binary data):" << filePath;
        tellUser(
            tr("%1 is not a schedule file: it holds binary data. Nothing was loaded.").arg(shown));
        return false;
    }
    if (readAs)
        *readAs = encoding;
    QTextStream in(&text, QIODevice::ReadOnly);
    const int before = ses.size();
    readBody(in, ses);
    // An empty file is no schedule: saying so keeps it from passing for one.
    if (ses.size() == before)
        emit loadNote(tr("%1 holds no entries.").arg(shown), true);
    return true;
}

QString Csv::decode(const QByteArray& bytes, const QString& shown, Encoding& encoding)
{
    encoding = Encoding::Utf8;
    // A UTF-16 or UTF-32 file with its byte order mark reads as it always did.
    QTextCodec* marked = QTextCodec::codecForUtfText(bytes, nullptr);
    if (marked && marked->mibEnum() != 106) {
        const QString codecName = QString::fromLatin1(marked->name());
        emit loadNote(tr("%1 read as %2.").arg(shown, codecName), false);
        QTextCodec::ConverterState state;
        QString text = marked->toUnicode(bytes.constData(), bytes.size(), &state);
        // Half a surrogate pair is no character: no file could hold it again.
        const QVector<int> lines = replaceUnpairedSurrogates(text);
        if (!lines.isEmpty() || state.invalidChars > 0) {
            QStringList numbers;
            for (const int line : lines)
                numbers << QString::number(line);
            const int count = lines.size() + state.invalidChars;
            emit loadNote(numbers.isEmpty()
                    ? tr("%1 holds %2 character(s) that are not valid %3; each was replaced by "
                         "U+FFFD.")
                          .arg(shown)
                          .arg(count)
                          .arg(codecName)
                    : tr("%1 holds %2 character(s) that are not valid %3, on line(s) %4; each "
                         "was replaced by U+FFFD.")
                          .arg(shown)
                          .arg(count)
                          .arg(codecName, numbers.join(QStringLiteral(", "))),
                true);
        }
        return text;
    }
    const bool bom = bytes.startsWith(utf8Bom);
    const QByteArray body = bom ? bytes.mid(int(sizeof utf8Bom) - 1) : bytes;
    QString text;
    if (strictUtf8(body, text)) {
        emit loadNote(bom ? tr("%1 read as UTF-8 (byte order mark dropped).").arg(shown)
                          : tr("%1 read as UTF-8.").arg(shown),
            false);
        return text;
    }
    // UTF-8 goes first: Shift-JIS accepts many byte pairs that UTF-8 uses.
    if (!bom && strictCp932(body, text)) {
        emit loadNote(tr("%1 read as Shift-JIS (CP932).").arg(shown), false);
        encoding = Encoding::Cp932;
        return text;
    }
    QTextCodec* fallback = QTextCodec::codecForUtfText(bytes, QTextCodec::codecForLocale());
    emit loadNote(tr("%1 is neither clean UTF-8 nor Shift-JIS (CP932); read as %2, some "
                     "characters may be wrong.")
                      .arg(shown, QString::fromLatin1(fallback->name())),
        true);
    return fallback->toUnicode(bytes);
}

QString Csv::encodingName(Encoding encoding)
{
    return encoding == Encoding::Cp932 ? tr("Shift-JIS (CP932)") : tr("UTF-8");
}

QString Csv::unencodable(const QVector<EntryValue>& ses, Encoding encoding)
{
    if (encoding == Encoding::Utf8) {
        // UTF-8 holds every character, but not half of a surrogate pair.
        for (int i = 0; i < ses.size(); ++i) {
            const QStringList fields = ses.at(i).getValues();
            const bool broken = std::any_of(fields.cbegin(), fields.cend(),
                [](const QString& field) { return hasUnpairedSurrogate(field); });
            if (broken)
                return tr("entry %1 holds half of a UTF-16 surrogate pair, which is no character")
                    .arg(i + 1);
        }
        return QString();
    }
    QTextCodec* codec = cp932Codec();
    if (!codec)
        return tr("Shift-JIS (CP932) is not available");
    for (int i = 0; i < ses.size(); ++i) {
        const QString line = csvLine(ses.at(i).getValues());
        if (codec->canEncode(line))
            continue;
        QString missing;
        for (int at = 0; at < line.size(); ++at) {
            // A surrogate pair is one character.
            const int length = line.at(at).isHighSurrogate() && at + 1 < line.size() ? 2 : 1;
            const QString character = line.mid(at, length);
            if (!codec->canEncode(character) && !missing.contains(character))
                missing += character;
            at += length - 1;
        }
        return tr("entry %1 holds characters that Shift-JIS (CP932) cannot hold: %2")
            .arg(i + 1)
            .arg(missing);
    }
    return QString();
}

bool Csv::saveBody(
    const QString& filePath, const QVector<EntryValue>& ses, bool append, Encoding encoding)
{
    const QString shown = QDir::toNativeSeparators(filePath);
    // Checked before anything is opened: a '?' in a sample or file name would
    // go unnoticed until the measurement.
    const QString refused = unencodable(ses, encoding);
    if (!refused.isEmpty()) {
        qCDebug(lcSchedule) << "Can't write" << filePath << ":" << qPrintable(refused);
        tellUser(tr("Can't write %1: %2. The file was left as it was.").arg(shown, refused));
        return false;
    }
    const char* const purpose = append ? "to append" : "to write";
    const QString cantOpen
        = append ? tr("Can't open %1 to append: %2") : tr("Can't open %1 to write: %2");

    // Appending copies the old bytes into the new file first, so that a failure
    // on the way leaves the old file whole.
    QByteArray old;
    if (append && QFile::exists(filePath)) {
        QString why;
        if (!readRegularFile(filePath, fileLimit::schedule, old, why)) {
            qCDebug(lcSchedule) << "Can't open" << filePath << purpose << ":" << why;
            tellUser(cantOpen.arg(shown, why));
            return false;
        }
    }

    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qCDebug(lcSchedule) << "Can't open" << filePath << purpose;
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
    // New lines appended to a file go in the save encoding too.
    if (encoding == Encoding::Cp932)
        out.setCodec(cp932Codec());
    writeHeader(out);
    writeBody(out, ses);
    const QString reason = commitSaveFile(file, out);
    if (!reason.isEmpty()) {
        qCDebug(lcSchedule) << "Can't write" << filePath << ":" << reason;
        tellUser(tr("Can't write %1: %2. The file was left as it was.").arg(shown, reason));
        return false;
    }
    emit saveNote(append ? tr("Appended to %1 as %2.").arg(shown, encodingName(encoding))
                         : tr("%1 written as %2.").arg(shown, encodingName(encoding)));
    return true;
}

void Csv::tellUser(const QString& text)
{
    emit fileProblem(text);
}
