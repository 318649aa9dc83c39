#pragma once

#include <QString>

class QSaveFile;
class QTextStream;

// Finishes a save written through out into file: commits it when every byte
// went out, cancels it otherwise so the old file stays as it was. Returns the
// reason of a failure, or an empty text when the file was saved.
QString commitSaveFile(QSaveFile& file, QTextStream& out);
