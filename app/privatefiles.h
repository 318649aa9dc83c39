#pragma once

#include <QString>

// Files that hold sample names and the lines exchanged with the target (the
// log, the run history, the schedule's autosave) are readable by their owner
// only, whatever the process's umask: a file made here is 0600, a folder made
// here 0700. Files and folders that exist already keep their modes.

// Makes the folder and every missing folder above it, each 0700. False when
// one could not be made; error (when given) then says why.
bool makePrivateFolder(const QString& path, QString* error = nullptr);

// Creates path as an empty file of mode 0600 unless something is there
// already; its folder must exist. Writers that open the file afterwards
// (QFile, QSaveFile, SQLite) keep that mode. False when the file could not be
// made; error (when given) then says why.
bool makePrivateFile(const QString& path, QString* error = nullptr);
