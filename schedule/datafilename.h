#pragma once

#include <QSet>
#include <QString>

// The name a copy of an entry gets for its data file: the number at the end
// of the name's stem counts up, keeping its width, until the name is not
// taken ("Cu-0001.dat" -> "Cu-0002.dat"); a stem without a number gets one
// ("Cu.dat" -> "Cu-0002.dat"). An empty name stays empty: the run makes one.
QString nextFreeDataFile(const QString& name, const QSet<QString>& taken);
