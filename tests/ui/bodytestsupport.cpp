/*
 * Prepares a Body for UI tests and lets them read and change its schedule. The reference data
 * lives in objects shared by the whole program, so loadReferenceData() empties and refills them,
 * and loggedInBody() does this before it creates the Body. The schedule can then be seen from two
 * sides: through the ScheduleEdit forms in the list view, or through the ScheduleList behind them.
 */
#include "bodytestsupport.h"

#include "app/config.h"
#include "app/optiontable.h"
#include "physics/crystallist.h"
#include "physics/xraydata.h"
#include "schedule/schedulelist.h"
#include "tests/common/testsupport.h"
#include "text/items.h"
#include "ui/body.h"
#include "ui/entrylistview.h"
#include "ui/orvo.h"
#include "ui/scheduleedit.h"

#include <QMap>
#include <QScrollBar>
#include <QStandardPaths>
#include <QtGlobal>
#include <QtTest>

#include <algorithm>

namespace bodytest {

// The key file path is quoted so that a blank in it does not split the value.
QStringList serverLines(testsupport::SimFixture& fx)
{
    return { QStringLiteral("ORVO_IP 127.0.0.1"), QStringLiteral("ORVO_PORT %1").arg(fx.port()),
        QStringLiteral("NAME_ON_ORVO pirsel"),
        QStringLiteral("KEY_ON_ORVO \"%1\"").arg(fx.keyFile(QStringLiteral("pirsel"))) };
}

// Nothing here starts the relay, so it must be running already. Each of the two waits may last 10
// seconds, and a null result means that one of them ran out.
std::unique_ptr<Body> loggedInBody(testsupport::SimFixture& fx, const QStringList& extraLines)
{
    loadReferenceData(serverLines(fx) + extraLines);
    auto body = std::make_unique<Body>();
    body->show();
    if (!QTest::qWaitFor([&] { return body->OrvoCtrl->state() == 2; }, 10000))
        return nullptr;
    // Events reach the program once the server knows it follows the target.
    if (!QTest::qWaitFor(
            [&] {
                return fx.relayLog().contains(QLatin1String("pirsel follows the events of Dormik"));
            },
            10000))
        return nullptr;
    return body;
}

void loadReferenceData(const QStringList& firstLines, bool withDemoConfig)
{
    // What a run learns is kept in the tests' own settings, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    config.clear();
    // For "ORVO_PORT 5000" the key is "ORVO_PORT", the first value "5000" and the rest " 5000",
    // with its leading blank.
    for (const QString& line : firstLines) {
        QString key;
        const QString rest = takeItem(line, key);
        QString first;
        takeItem(rest, first);
        config.add(key, first, rest);
    }
    if (withDemoConfig) {
        // Only the reference data: the demo's server keys and init commands
        // would add to what a test sets.
        Config demo;
        demo.readFile(QStringLiteral(TARVOQ_SOURCE_DIR "/demo/config.cfg"));
        const QStringList keys { QStringLiteral("CRYSTAL"), QStringLiteral("DARK"),
            QStringLiteral("TUNE"), QStringLiteral("SCAN_TYPE"), QStringLiteral("MEAS_MODE"),
            QStringLiteral("BLK_SETUP"), QStringLiteral("STD_TYPE") };
        for (const Config::Entry& e : demo.entries())
            if (keys.contains(e.upperKey))
                config.add(e.key, e.firstValue, e.restOfLine);
    }

    xrayData.clear();
    xrayData.read(QStringLiteral(":XrayDataBase2.txt"));
    // Crystals are taken from the config, so this has to follow the filling of the config above.
    crystals.clear();
    for (const QString& line : config.lines(QStringLiteral("Crystal")))
        crystals.addLine(line);
    for (OptionTable* table : { &darkOptions, &tuneOptions, &scanTypeOptions, &measModeOptions,
             &blkSetupOptions, &stdTypeOptions })
        table->clear();
    loadOptionTables(config);
}

// Form positions are relative to the viewport, so a form that is only partly in view counts too.
// Sorting is needed because child order says nothing about place on screen.
QVector<ScheduleEdit*> shownForms(EntryListView* view)
{
    QVector<ScheduleEdit*> forms;
    const QRect screen = view->viewport()->rect();
    for (ScheduleEdit* form :
        view->viewport()->findChildren<ScheduleEdit*>(QString(), Qt::FindDirectChildrenOnly))
        if (!form->isHidden() && form->geometry().intersects(screen))
            forms << form;
    std::sort(forms.begin(), forms.end(),
        [](const ScheduleEdit* a, const ScheduleEdit* b) { return a->y() < b->y(); });
    return forms;
}

QStringList scrollThrough(
    EntryListView* view, const std::function<QString(const ScheduleEdit*)>& field)
{
    QScrollBar* bar = view->verticalScrollBar();
    const int before = bar->value();
    // By the form's place in the whole list, so that a row seen twice counts once.
    QMap<int, QString> rows;
    // Half a page per step makes neighbouring views overlap. The lower bound of 1 keeps the loop
    // moving when the page step is tiny.
    const int step = std::max(1, bar->pageStep() / 2);
    // With a maximum of 250 and a step of 100 the bar stops at 0, 100, 200 and 250. A list that
    // needs no scrolling is read once.
    for (int position = bar->minimum();; position += step) {
        bar->setValue(std::min(position, bar->maximum()));
        for (const ScheduleEdit* form : shownForms(view)) {
            // A form at y 40 with the bar at 100 has place 140, and still has it at y 20 with the
            // bar at 120. A row whose text changes between views is marked, and stays marked.
            const int top = form->y() + bar->value();
            const QString text = field(form);
            if (rows.contains(top) && rows.value(top) != text)
                rows.insert(top, QStringLiteral("<differs>"));
            else
                rows.insert(top, text);
        }
        if (bar->value() >= bar->maximum())
            break;
    }
    bar->setValue(before);
    return rows.values();
}

QString sampleIdOf(const ScheduleEdit* form)
{
    return form->SampleId->text();
}

QString numberOf(const ScheduleEdit* form)
{
    return form->No->text();
}

QStringList sampleIds(const QVector<ScheduleEdit*>& entries)
{
    QStringList ids;
    for (const ScheduleEdit* entry : entries)
        ids << (entry ? entry->SampleId->text() : QStringLiteral("<not an entry>"));
    return ids;
}

QStringList sampleIds(const ScheduleList& list)
{
    QStringList ids;
    for (int i = 0; i < list.size(); ++i)
        ids << list.at(i).sampleId;
    return ids;
}

// The entry is edited as a copy, so nothing changes in the schedule until setValue() writes it
// back. Empty fields count: "a||b" gives three values.
void appendEntry(Body& body, const QString& fieldsLine)
{
    body.NewAtBottom->click();
    ScheduleList& ss = body.schedule();
    EntryValue entry = ss.at(ss.size() - 1);
    QStringList errors;
    QStringList warnings;
    entry.setValues(fieldsLine.split(QLatin1Char('|')), errors, warnings);
    ss.setValue(ss.size() - 1, entry);
}

} // namespace bodytest
