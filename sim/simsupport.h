#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the relay server and the simulated target share: their one-line log on standard
// error, key files, node names and a clean stop on SIGINT/SIGTERM.
namespace sim {

// Every log line starts with the program's name; quiet drops them all.
void setLogName(const QString& name);
void setQuiet(bool quiet);
void logLine(const QString& text);

// Text from a peer made safe for one log line: control characters escaped, cut at max.
QString printable(const QByteArray& text, int max = 120);
QString printable(const QString& text, int max = 120);

// Keys of a key file in file order: each line simplified, an empty line an empty key.
// ok is false when the file cannot be read.
QStringList readKeyFile(const QString& path, bool* ok = nullptr);

// Index of the key that answers a challenge: the challenge modulo the number of keys,
// never negative; a challenge that is no number counts as 0.
int keyIndex(const QString& challenge, int keyCount);

// A node name that may log in: letters, digits, '_' and '-', at most 64 of them, and
// not the server's own name. Names are also file names in the keys directory.
bool isValidNodeName(const QString& name);

// Comparison whose time does not depend on where the texts differ.
bool sameSecret(const QByteArray& a, const QByteArray& b);

// Makes SIGINT and SIGTERM end the application's event loop (exit code 0).
void quitOnTerminationSignals();

} // namespace sim
