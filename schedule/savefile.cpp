#include "savefile.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

QString commitSaveFile(QSaveFile& file, QTextStream& out)
{
    out.flush();
    // A save file commits even after a failed write (a full disk, say); the
    // stream and the final flush are where such a failure shows.
    QString reason;
    if (out.status() != QTextStream::Ok || !file.flush()) {
        reason = file.errorString();
        file.cancelWriting();
    }
    if (file.commit())
        return QString();
    if (reason.isEmpty())
        reason = file.errorString();
    // A write cut short by a size limit leaves Qt without a reason of its own.
    if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
        reason = QCoreApplication::translate(
            "SaveFile", "not all of it could be written (the disk may be full)");
    return reason;
}
