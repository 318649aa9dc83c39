#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// The configuration store: the command line first, then the configuration
// file, in the order they were read. Lookups of a single value find the first
// entry with the key; nothing is ever removed.
class Config
{
public:
    struct Entry
    {
        QString key;
        QString upperKey;
        QString firstValue;
        QString restOfLine;
    };

    void readArgs(int argc, const char* const* argv);
    // Returns false, with the reason in error, when the file is missing or
    // refused (not a regular file, or larger than a configuration may be).
    bool readFile(const QString& fileName, QString* error = nullptr);
    void add(const QString& key, const QString& firstValue, const QString& restOfLine);

    bool hasExactKey(const QString& key) const;
    QString exactValue(const QString& key, const QString& defaultValue = QString()) const;
    QString value(const QString& key, const QString& defaultValue = QString()) const;
    QStringList lines(const QString& key) const;

    const QVector<Entry>& entries() const { return m_entries; }
    // Empties the store; start-up never needs it, tests and tools do.
    void clear();

private:
    QVector<Entry> m_entries;
    QHash<QString, int> m_exactIndex;
    QHash<QString, int> m_upperIndex;
};

extern Config config;
