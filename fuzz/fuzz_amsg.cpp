// Message parsing: any received line parses without a crash into a record
// whose parts agree with each other, and a message written from those parts
// (as another node would send it) parses back into the same parts.
#include "fuzzsupport.h"

#include "orvo/amsg.h"

#include <QString>
#include <QStringList>

namespace {

bool hasSpace(const QString& s)
{
    for (const QChar c : s) {
        if (c.isSpace())
            return true;
    }
    return false;
}

// The item as a sender writes it; false when no spelling reads back as it.
bool spell(const QString& item, QString& out)
{
    if (!item.isEmpty() && !hasSpace(item) && !item.startsWith(QLatin1Char('"'))) {
        out = item;
        return true;
    }
    if (item.contains(QLatin1Char('"')))
        return false;
    out = QLatin1Char('"') + item + QLatin1Char('"');
    return true;
}

void checkChannel(const QString& name, const QString& node, const QString& ch)
{
    if (name.contains(QLatin1Char('.'))) {
        FUZZ_CHECK(!node.contains(QLatin1Char('.')));
        FUZZ_CHECK(node + QLatin1Char('.') + ch == name);
    } else {
        FUZZ_CHECK(node == name);
        FUZZ_CHECK(ch.isEmpty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureApp();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));

    AMsg m;
    // A record reused for the next line keeps nothing of the one before.
    m.parse(QStringLiteral("Dormik.remote>pirsel.x _EvStartMeas a b"));
    const bool valid = m.parse(text);
    FUZZ_CHECK(valid == m.valid);
    QString bare = text;
    bare.remove(QLatin1Char('\r'));
    bare.remove(QLatin1Char('\n'));
    FUZZ_CHECK(m.line == bare);

    AMsg again;
    again.parse(m.line);
    FUZZ_CHECK(again.valid == m.valid && again.head == m.head && again.body == m.body
        && again.msg == m.msg && again.params == m.params && again.kind == m.kind);

    if (!valid) {
        FUZZ_CHECK(m.kind == AMsg::NoKind);
        return 0;
    }

    FUZZ_CHECK(m.kind == AMsg::Ans || m.kind == AMsg::Event || m.kind == AMsg::Ask);
    FUZZ_CHECK(!m.body.isEmpty());
    FUZZ_CHECK(!m.from.contains(QLatin1Char('>')));
    FUZZ_CHECK(m.from + QLatin1Char('>') + m.to == m.head);
    checkChannel(m.from, m.fromNode, m.fromCh);
    checkChannel(m.to, m.toNode, m.toCh);
    FUZZ_CHECK(m.val == m.params.value(0));
    if (m.kind == AMsg::Ask)
        FUZZ_CHECK(!m.msg.isEmpty());

    // Written again the way a node sends it, the message reads back the same.
    const QString prefix = m.kind == AMsg::Ans ? QStringLiteral("@")
        : m.kind == AMsg::Event                ? QStringLiteral("_")
                                               : QString();
    QStringList parts(QString {});
    if (!spell(m.head, parts[0]))
        return 0;
    QString word;
    if (!spell(prefix + m.msg, word))
        return 0;
    parts << word;
    for (const QString& p : qAsConst(m.params)) {
        QString spelt;
        if (!spell(p, spelt))
            return 0;
        parts << spelt;
    }
    AMsg back;
    FUZZ_CHECK(back.parse(parts.join(QLatin1Char(' '))));
    FUZZ_CHECK(back.from == m.from && back.to == m.to);
    FUZZ_CHECK(back.fromNode == m.fromNode && back.fromCh == m.fromCh);
    FUZZ_CHECK(back.toNode == m.toNode && back.toCh == m.toCh);
    FUZZ_CHECK(back.kind == m.kind && back.msg == m.msg);
    FUZZ_CHECK(back.params == m.params && back.val == m.val);
    return 0;
}
