/*
 * Keeps one EntryValue, m_value, and the form's widgets in step. A widget's signal writes into the
 * value or runs one of its rules; after a rule, changed() puts the whole value back on the screen
 * through showValue() and emits edited(). showValue() blocks the widgets' signals, so showing a
 * value never counts as an edit. The planned-scan window and the message boxes are built on first
 * use and follow the value afterwards. The remaining code fits widths, palettes and layout to the
 * place where the form is used.
 */
#include "ui/scheduleedit.h"

#include "app/optiontable.h"
#include "exec/estimate.h"
#include "physics/crystallist.h"
#include "physics/units.h"
#include "physics/xraydata.h"
#include "schedule/schedulelist.h"
#include "ui/fileselectdialog.h"
#include "ui/oneblock.h"
#include "ui/oneblocks.h"
#include "ui/optioncombo.h"
#include "ui/scanchart.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>

namespace {

// Marks the Errors and Warns buttons while their lists hold findings; an empty style sheet takes
// the mark off again.
const QString pinkStyle = QStringLiteral("background-color: rgb(255, 192, 192);");
const QColor disabledText(90, 90, 90);

// setText moves the cursor to the end and clears the field's undo history. As showValue() runs
// after every rule, unchanged text must be left alone or the user would lose the place in a field
// being edited.
void showText(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

void showIndex(QComboBox* box, int index)
{
    if (box->currentIndex() != index)
        box->setCurrentIndex(index);
}

// Enables or disables the widget itself; its parent may be disabled.
void showEnabled(QWidget* w, bool enabled)
{
    // isEnabled() is also false when a parent is disabled, so it cannot tell the widget's own
    // state. WA_ForceDisabled holds that state: if it is set and enabled is true, or clear and
    // enabled is false, the two differ and setEnabled is needed.
    if (w->testAttribute(Qt::WA_ForceDisabled) == enabled)
        w->setEnabled(enabled);
}

void showVisible(QWidget* w, bool visible)
{
    // isVisible() would be false for every child while the form itself is not on screen.
    // isHidden() tells the child's own state, so the comparison also works before the form is
    // shown.
    if (w->isHidden() == visible)
        w->setVisible(visible);
}

} // namespace

// build() runs while m_value is still default-made; newEntry() replaces it before anything is
// shown. The connections made in build() refer to the member, not to a copy, so replacing its
// content is harmless to them.
ScheduleEdit::ScheduleEdit(QWidget* parent)
    : QFrame(parent)
{
    build();
    m_value = EntryValue::newEntry();
    showValue();
}

ScheduleEdit::ScheduleEdit(const EntryValue& value, QWidget* parent)
    : QFrame(parent)
    , m_value(value)
{
    build();
    showValue();
}

// The order matters. setupUi makes the widgets, the choice boxes are filled next, and their change
// signals are connected last: adding the first item moves a combo box from index -1 to 0, which
// would otherwise write into the value or run a rule.
void ScheduleEdit::build()
{
    setupUi(this);

    stepBlocks = new OneBlocks(this);
    quickBlocks = new OneBlocks(this);
    OneBlocksLayout->addWidget(quickBlocks, 0, 0);
    OneBlocksLayout->addWidget(stepBlocks, 0, 1);
    // The edits of both block sets are passed on as they come; nothing is copied into m_value
    // here, because showValue() binds the sets to the value's own block lists.
    connect(quickBlocks, &OneBlocks::edited, this, &ScheduleEdit::edited);
    connect(stepBlocks, &OneBlocks::edited, this, &ScheduleEdit::edited);

    connect(InsertUp, &QPushButton::clicked, this, &ScheduleEdit::insertUp);
    connect(InsertDown, &QPushButton::clicked, this, &ScheduleEdit::insertDown);
    connect(Copy, &QPushButton::clicked, this, &ScheduleEdit::copy);
    connect(Cut, &QPushButton::clicked, this, &ScheduleEdit::cut);

    connect(Errors, &QPushButton::clicked, this, [this] { errorMessageBox()->show(); });
    connect(Warns, &QPushButton::clicked, this, [this] { warningMessageBox()->show(); });

    // Both width fits measure the captions as setupUi made them and adjust frames of fixed width,
    // so they come before any value is shown.
    fitStateWords();
    fitCaptions();
    keepDisabledReadable();

    fillComboBox(MeasDark, darkOptions);
    fillComboBox(Tuning, tuneOptions);
    fillComboBox(ScanType, scanTypeOptions);
    fillComboBox(MeasMode, measModeOptions);
    fillComboBox(BlockDefType, blkSetupOptions);
    fillComboBox(StdBlockType, stdTypeOptions);
    // The dash takes index 0, so the crystal at position k in crystals.defs() has index k + 1 in
    // the box. That box index is what goes to and from m_value.monoCrystal.
    MonoCrystal->addItem(QStringLiteral("-"));
    for (const CrystalDef& c : crystals.defs())
        MonoCrystal->addItem(c.name);
    BlockUnit->addItems(units.unitNames);

    // What is typed goes into the value at once.
    const std::pair<QLineEdit*, QString EntryValue::*> texts[] = {
        { HolderNo, &EntryValue::holderNo },
        { SampleId, &EntryValue::sampleId },
        { Comment, &EntryValue::comment },
        { RefSample, &EntryValue::refSample },
        { DataFile, &EntryValue::dataFile },
        { TargetElm, &EntryValue::targetElm },
        { TargetCore, &EntryValue::targetCore },
        { BlockDefFile, &EntryValue::blockDefFile },
        { MeasTimes, &EntryValue::measTimes },
    };
    // One handler serves all these fields through a pointer to member. The init-capture is needed
    // because C++17 does not let a lambda capture a structured binding directly.
    for (const auto& [field, member] : texts) {
        connect(field, &QLineEdit::textChanged, this, [this, member = member](const QString& t) {
            m_value.*member = t;
            emit edited();
        });
    }
    // Dark, tuning and the execute mark have no rule attached: the handlers store the new state
    // and emit edited() without showing the whole value again.
    connect(MeasDark, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) {
        m_value.measDark = i;
        emit edited();
    });
    connect(Tuning, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) {
        m_value.tuning = i;
        emit edited();
    });
    connect(Exec, &QCheckBox::toggled, this, [this](bool on) {
        m_value.exec = on;
        emit edited();
    });

    connect(MonoCrystal, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &ScheduleEdit::newMonoCrystalSelected);
    setupBlockFileDialog();
    // The typed text is already in m_value through textChanged. The target rule waits for Return
    // or for the focus to leave, so typing "Cu" does not first run it for "C".
    connect(TargetElm, &QLineEdit::editingFinished, this, &ScheduleEdit::newTargetSelected);
    connect(TargetCore, &QLineEdit::editingFinished, this, &ScheduleEdit::newTargetSelected);
    connect(ScanType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &ScheduleEdit::newScanTypeSelected);
    connect(MeasMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &ScheduleEdit::newMeasModeSelected);
    connect(BlockDefType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &ScheduleEdit::newBlockDefTypeSelected);
    connect(StdBlockType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &ScheduleEdit::newStdBlockTypeSelected);
    connect(BlockUnit, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &ScheduleEdit::newBlockUnitSelected);
    // The field shows what the user set, even a count the sets cannot take.
    connect(Blocks, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int val) {
        // The count is stored before the rule runs, since changed() then shows m_value.blocks in
        // the spin box; with the old count there, the box would jump back under the user's hand.
        m_value.blocks = val;
        newRequestedBlocks(val);
    });
    connect(ToRel, &QPushButton::clicked, this, &ScheduleEdit::toRel);
    connect(ToAbs, &QPushButton::clicked, this, &ScheduleEdit::toAbs);

    // Above the relative and absolute buttons, as small as they are.
    showPlan = new QPushButton(tr("Plan"), BlockDefUserFrame);
    showPlan->setObjectName(QStringLiteral("ShowPlan"));
    showPlan->setMaximumSize(ToRel->maximumSize());
    showPlan->setToolTip(tr("Shows the planned points, blocks and times of the scan."));
    gridLayout_BlockDefUserFrame->addWidget(showPlan, 0, 6);
    connect(showPlan, &QPushButton::clicked, this, [this] {
        ScanChart* w = planWindow();
        w->show();
        w->raise();
        w->activateWindow();
    });
    // Covers changes made through the form. setValue() emits nothing and therefore updates the
    // plan itself.
    connect(this, &ScheduleEdit::edited, this, [this] {
        if (plan)
            plan->setEntry(m_value);
    });
}

// The chart is a child of the form, so it goes when the form goes, while the Window flag makes it
// a window of its own. It needs the current value at once, because the connection in build()
// brings it later edits and not the state at its creation.
ScanChart* ScheduleEdit::planWindow()
{
    if (!plan) {
        plan = new ScanChart(this);
        plan->setWindowFlag(Qt::Window);
        plan->setWindowTitle(tr("Planned Scan"));
        plan->resize(900, 540);
        plan->setEntry(m_value);
    }
    return plan;
}

ScheduleEdit::~ScheduleEdit()
{
    // The QPointer is null if the parent has already deleted the dialog, and deleting null does
    // nothing, so either order of destruction works.
    delete blockFileDialog;
}

// Emits no edited(): an owner that writes edits back to a list can load a value here without
// starting a write-back. The plan has no other way to hear of it and is told directly.
void ScheduleEdit::setValue(const EntryValue& value)
{
    m_value = value;
    showValue();
    if (plan)
        plan->setEntry(m_value);
}

// Safe to call at any time after build(), as often as wanted: widgets that already show the right
// state are mostly left untouched, and no rule runs.
void ScheduleEdit::showValue()
{
    {
        // Without these blockers, setting for example ScanType would call newScanTypeSelected(),
        // which changes the value and calls showValue() again halfway through. The array releases
        // them at the end of the inner block.
        const QSignalBlocker b[] = { QSignalBlocker(HolderNo), QSignalBlocker(SampleId),
            QSignalBlocker(Comment), QSignalBlocker(RefSample), QSignalBlocker(DataFile),
            QSignalBlocker(TargetElm), QSignalBlocker(TargetCore), QSignalBlocker(BlockDefFile),
            QSignalBlocker(MeasTimes), QSignalBlocker(MeasDark), QSignalBlocker(Tuning),
            QSignalBlocker(MonoCrystal), QSignalBlocker(ScanType), QSignalBlocker(MeasMode),
            QSignalBlocker(BlockDefType), QSignalBlocker(StdBlockType), QSignalBlocker(BlockUnit),
            QSignalBlocker(Blocks), QSignalBlocker(Exec), QSignalBlocker(quickBlocks),
            QSignalBlocker(stepBlocks) };
        showText(HolderNo, m_value.holderNo);
        showText(SampleId, m_value.sampleId);
        showText(Comment, m_value.comment);
        showText(RefSample, m_value.refSample);
        showText(DataFile, m_value.dataFile);
        showText(TargetElm, m_value.targetElm);
        showText(TargetCore, m_value.targetCore);
        showText(BlockDefFile, m_value.blockDefFile);
        showText(MeasTimes, m_value.measTimes);
        showIndex(MeasDark, m_value.measDark);
        showIndex(Tuning, m_value.tuning);
        showIndex(MonoCrystal, m_value.monoCrystal);
        showIndex(ScanType, m_value.scanType);
        showIndex(MeasMode, m_value.measMode);
        showIndex(BlockDefType, m_value.blockDefType);
        showIndex(StdBlockType, m_value.stdBlockType);
        showIndex(BlockUnit, m_value.blockUnit);
        if (Blocks->value() != m_value.blocks)
            Blocks->setValue(m_value.blocks);
        if (Exec->isChecked() != m_value.exec)
            Exec->setChecked(m_value.exec);

        // What is enabled or visible is part of the value, decided by its rules; the form only
        // carries it out and does not work it out from the other fields.
        showEnabled(MeasMode, m_value.measModeEnabled);
        showEnabled(BlockDefStdFrame, m_value.stdFrameEnabled);
        showVisible(BlockDefFileFrame, m_value.fileFrameVisible);
        showEnabled(BlockDefUserFrame, m_value.userFrameEnabled);
        // The sets get pointers into m_value, which stay valid for the form's life because
        // assigning a new value keeps the member's address. They are bound again on each showing,
        // since the content behind the pointers may have been replaced.
        quickBlocks->bind(&m_value.quickBlocks);
        stepBlocks->bind(&m_value.stepBlocks);
        showVisible(quickBlocks, m_value.quickVisible);
        showVisible(stepBlocks, m_value.stepVisible);
    }
    showCheckResults();
}

// The form is brought up to date before edited() goes out, so a listener finds widgets and value
// in agreement. With the widgets silenced by showValue(), one rule gives one edited() from here.
void ScheduleEdit::changed()
{
    showValue();
    emit edited();
}

int ScheduleEdit::targetAtomicNumber() const
{
    return m_value.targetAtomicNumber();
}

ElementData ScheduleEdit::targetElement() const
{
    return m_value.targetElement();
}

int ScheduleEdit::defaultEdgeIndex() const
{
    return m_value.defaultEdgeIndex();
}

int ScheduleEdit::edgeIndex() const
{
    return m_value.edgeIndex();
}

double ScheduleEdit::edgeEnergy() const
{
    return m_value.edgeEnergy();
}

// Any scan type other than StepScan, an index of -1 included, gives the quick set.
OneBlocks* ScheduleEdit::activeBlocks() const
{
    return m_value.scanType == EntryValue::StepScan ? stepBlocks : quickBlocks;
}

void ScheduleEdit::newTargetSelected()
{
    m_value.targetChanged();
    changed();
}

void ScheduleEdit::selectCrystalForTarget()
{
    m_value.selectCrystalForTarget();
}

// Receives the box index, with 0 for the dash. The rule may touch other fields as well, so the
// whole value is shown again and not just the crystal.
void ScheduleEdit::newMonoCrystalSelected(int idx)
{
    m_value.selectCrystal(idx);
    changed();
}

void ScheduleEdit::setCrystalByName(const QString& name)
{
    m_value.setCrystalByName(name);
    changed();
}

void ScheduleEdit::newScanTypeSelected(int idx)
{
    m_value.selectScanType(idx);
    changed();
}

// The mode has no rule and changes no other widget, so edited() goes out without a showValue().
void ScheduleEdit::newMeasModeSelected(int idx)
{
    m_value.measMode = idx;
    emit edited();
}

// Called from the spin box handler after m_value.blocks has taken the number. The rule then works
// on the block sets, and changed() shows what came of it.
void ScheduleEdit::newRequestedBlocks(int val)
{
    m_value.requestBlocks(val);
    changed();
}

void ScheduleEdit::newBlockDefTypeSelected(int idx)
{
    m_value.selectBlockDefType(idx);
    changed();
}

void ScheduleEdit::newStdBlockTypeSelected(int idx)
{
    m_value.selectStdBlockType(idx);
    changed();
}

void ScheduleEdit::newBlockUnitSelected(int idx)
{
    m_value.selectBlockUnit(idx);
    changed();
}

// toRel() and toAbs() differ in the flag alone; the value does the conversion, and the block
// fields are refreshed by the showing that follows.
void ScheduleEdit::toRel()
{
    m_value.setRelative(true);
    changed();
}

void ScheduleEdit::toAbs()
{
    m_value.setRelative(false);
    changed();
}

QStringList ScheduleEdit::getValues() const
{
    return m_value.getValues();
}

bool ScheduleEdit::setValues(const QStringList& values, QStringList& errors, QStringList& warnings)
{
    const bool ok = m_value.setValues(values, errors, warnings);
    // Also runs when the import reports errors, because the fields taken before or beside the
    // faulty ones are already in the value and must show.
    changed();
    return ok;
}

// The findings are stored in the entry value, so they travel with it, and edited() tells the owner
// of the value that it now differs.
void ScheduleEdit::setCheckResults(const QStringList& errors, const QStringList& warnings)
{
    m_value.errors = errors;
    m_value.warnings = warnings;
    showCheckResults();
    emit edited();
}

// Updates the boxes that exist already and does not build missing ones: a box made later reads the
// current findings when it is created.
void ScheduleEdit::showCheckResults()
{
    const QStringList& errors = m_value.errors;
    const QStringList& warnings = m_value.warnings;
    if (errorBox)
        errorBox->setText(errorText());
    if (warningBox)
        warningBox->setText(warningText());
    const QString errorStyle = errors.isEmpty() ? QString() : pinkStyle;
    const QString warningStyle = warnings.isEmpty() ? QString() : pinkStyle;
    // Setting a style sheet polishes the widget again even if the text is the same. Comparing
    // first keeps showValue(), which ends here on every call, cheap for the usual entry without
    // findings.
    if (Errors->styleSheet() != errorStyle)
        Errors->setStyleSheet(errorStyle);
    if (Warns->styleSheet() != warningStyle)
        Warns->setStyleSheet(warningStyle);
}

QString ScheduleEdit::errorText() const
{
    const QStringList& errors = m_value.errors;
    return errors.isEmpty() ? tr("No. Erros") : errors.join(QLatin1Char('\n'));
}

QString ScheduleEdit::warningText() const
{
    const QStringList& warnings = m_value.warnings;
    return warnings.isEmpty() ? tr("No. Warnings") : warnings.join(QLatin1Char('\n'));
}

// Const because building the box changes nothing about the entry; the pointer is mutable for that.
// The box has no parent, so the unique_ptr is its sole owner, and being non-modal it can stay open
// while the user goes on editing.
QMessageBox* ScheduleEdit::errorMessageBox() const
{
    if (!errorBox) {
        errorBox = std::make_unique<QMessageBox>();
        errorBox->setWindowModality(Qt::NonModal);
        errorBox->setText(errorText());
    }
    return errorBox.get();
}

QMessageBox* ScheduleEdit::warningMessageBox() const
{
    if (!warningBox) {
        warningBox = std::make_unique<QMessageBox>();
        warningBox->setWindowModality(Qt::NonModal);
        warningBox->setText(warningText());
    }
    return warningBox.get();
}

// Works from the inside out: the widgets report their sizes, every layout then drops what it has
// cached, and the top layout is computed last. Activating it earlier would use the old sizes
// again.
void ScheduleEdit::settleLayout()
{
    // The layouts keep each widget's sizes until the widget says they changed.
    const QList<QWidget*> widgets = findChildren<QWidget*>();
    for (QWidget* w : widgets)
        w->updateGeometry();
    const QList<QLayout*> layouts = findChildren<QLayout*>();
    for (QLayout* l : layouts)
        l->invalidate();
    if (layout())
        layout()->activate();
}

// Takes the designed layout apart and puts the same widgets into new places; no field is created
// or deleted, so the connections and the shown value stay as they are. A second call returns at
// once, since the rows it takes apart are gone by then.
void ScheduleEdit::useNarrowLayout()
{
    if (m_narrow)
        return;
    m_narrow = true;
    // The two rows of fields and the blocks beside them become one column
    // of pairs; every frame keeps its label above its field.
    const QList<QBoxLayout*> rows = { FieldsUpperRow, FieldsLowerRow };
    for (QBoxLayout* row : rows) {
        // The row leaves the grid first, so that the grid holds no pointer to it when it is
        // deleted. takeAt(0) returns null once the row is empty, which ends the loop.
        gridLayout->removeItem(row);
        // The frames stay; their places and the rows' spacers go.
        while (QLayoutItem* item = row->takeAt(0))
            delete item;
    }
    delete FieldsUpperRow;
    // These members come from the generated form class. They are cleared so that nobody reaches a
    // deleted row or spacer through them.
    FieldsUpperRow = nullptr;
    delete FieldsLowerRow;
    FieldsLowerRow = nullptr;
    FieldsUpperRowEnd = nullptr;
    FieldsLowerRowEnd = nullptr;
    const QList<QWidget*> aside = { frame_8, frame_12, frame_6 };
    for (QWidget* w : aside)
        gridLayout->removeWidget(w);
    const QVector<QVector<QWidget*>> pairs
        = { { frame_8, frame_12 }, { frame, frame_4 }, { frame_3, frame_2 }, { frame_11, frame_13 },
              { frame_14, frame_7 }, { frame_5 }, { frame_6 } };
    // The index of a pair is its grid row. Row 1, for instance, gets frame in column 0 and frame_4
    // in column 1, while frame_5 is alone in row 5 and spans both columns.
    for (int r = 0; r < pairs.size(); ++r) {
        const QVector<QWidget*>& pair = pairs.at(r);
        for (int c = 0; c < pair.size(); ++c)
            gridLayout->addWidget(pair.at(c), r, c, 1, pair.size() == 1 ? 2 : 1);
    }
    gridLayout->setColumnStretch(1, 1);

    // The block set-up in pairs, the blocks under it.
    const QList<QWidget*> setUp
        = { frame_9, BlockDefStdFrame, BlockDefFileFrame, frame_10, BlockDefUserFrame };
    // The frames are taken out first, so that no old grid place remains beside the new one.
    for (QWidget* w : setUp)
        gridLayout_frame_6->removeWidget(w);
    gridLayout_frame_6->addWidget(frame_9, 0, 0);
    gridLayout_frame_6->addWidget(BlockDefStdFrame, 0, 1);
    gridLayout_frame_6->addWidget(BlockDefFileFrame, 1, 0);
    gridLayout_frame_6->addWidget(frame_10, 1, 1);
    gridLayout_frame_6->addWidget(BlockDefUserFrame, 2, 0, 1, 2);
    gridLayout_frame_6->setColumnStretch(1, 1);

    QGridLayout* user = gridLayout_BlockDefUserFrame;
    const QList<QWidget*> userFields
        = { T14, Blocks, Rem13, T15, BlockUnit, Rem14, SBlockFrame, ToRel, ToAbs, showPlan };
    for (QWidget* w : userFields)
        user->removeWidget(w);
    user->removeItem(OneBlocksLayout);
    // addLayout refuses a layout that still has a parent, so the block layout must be without one
    // before it goes back into the grid below.
    OneBlocksLayout->setParent(nullptr);
    // Stretch factors belong to the columns and outlive the widgets that were in them. They are
    // reset so that column 3 alone takes the spare width afterwards.
    for (int c = 0; c < user->columnCount(); ++c)
        user->setColumnStretch(c, 0);
    user->addWidget(T14, 0, 0);
    user->addWidget(Blocks, 1, 0);
    user->addWidget(Rem13, 2, 0);
    user->addWidget(T15, 0, 1);
    user->addWidget(BlockUnit, 1, 1);
    user->addWidget(Rem14, 2, 1);
    user->addWidget(showPlan, 0, 2);
    user->addWidget(ToRel, 1, 2);
    user->addWidget(ToAbs, 2, 2);
    // The frame covers rows 0 to 2 beside the three short columns; the blocks then use row 3
    // across all four columns.
    user->addWidget(SBlockFrame, 0, 3, 3, 1);
    user->addLayout(OneBlocksLayout, 3, 0, 1, 4);
    user->setColumnStretch(3, 1);
    quickBlocks->setAsTable(true);
    stepBlocks->setAsTable(true);
}

// Touches the disabled colour group alone, so enabled fields keep their look. A widget whose three
// roles already match is skipped, which spares it a needless palette change each time the form is
// shown or styled.
void ScheduleEdit::keepDisabledReadable()
{
    // A style sheet on the form (a run's mark) gives its widgets the
    // toolkit's palette again, whose disabled grey vanishes on the grey of
    // a finished entry: after each, the fields switched off get a darker one.
    const QPalette::ColorRole roles[]
        = { QPalette::WindowText, QPalette::Text, QPalette::ButtonText };
    for (QWidget* w : findChildren<QWidget*>()) {
        QPalette p = w->palette();
        bool differs = false;
        for (const QPalette::ColorRole role : roles) {
            if (p.color(QPalette::Disabled, role) != disabledText) {
                p.setColor(QPalette::Disabled, role, disabledText);
                differs = true;
            }
        }
        if (differs)
            w->setPalette(p);
    }
}

void ScheduleEdit::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // A new style sheet on a polished form polishes its widgets again after
    // telling the form: the darker grey goes on once that is done.
    if (event->type() == QEvent::StyleChange && !m_readablePending) {
        m_readablePending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_readablePending = false;
                keepDisabledReadable();
            },
            Qt::QueuedConnection);
    }
}

void ScheduleEdit::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Polished only now, its widgets took the style sheet's palette.
    keepDisabledReadable();
}

// Takes the frame lines and the layout margins on both sides off the fixed width. A frame 80 wide
// with a line of 1 and margins of 2 leaves 80 - 2 - 4 = 74.
int ScheduleEdit::stateWordRoom() const
{
    // The frame has a fixed width, laid out or not yet.
    int room = frame_12->maximumWidth() - 2 * frame_12->frameWidth();
    if (const QLayout* l = frame_12->layout()) {
        const QMargins m = l->contentsMargins();
        room -= m.left() + m.right();
    }
    return room;
}

// The widest row of labels decides. Two captions of 40 and 30 with a spacing of 6 need 76, to
// which the margins and frame lines are added; widgets other than labels are not counted.
void ScheduleEdit::fitCaptions()
{
    // A field's frame is as wide as its captions need, at least as designed.
    const QList<QFrame*> frames = { frame, frame_4, frame_3, frame_2, frame_11, frame_13, frame_14,
        frame_7, frame_5, frame_9, BlockDefStdFrame };
    for (QFrame* f : frames) {
        QGridLayout* grid = qobject_cast<QGridLayout*>(f->layout());
        // Equal minimum and maximum widths mean a fixed width. A frame that can grow is left to
        // the layout, as is one without a grid.
        if (!grid || f->minimumWidth() != f->maximumWidth())
            continue;
        int needed = 0;
        for (int row = 0; row < grid->rowCount(); ++row) {
            int line = 0;
            int cells = 0;
            QLayoutItem* previous = nullptr;
            for (int column = 0; column < grid->columnCount(); ++column) {
                // For a caption that spans columns, itemAtPosition returns the same item for each
                // column it covers, which is why the last counted item is remembered.
                QLayoutItem* item = grid->itemAtPosition(row, column);
                auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
                // A caption spanning columns counts once.
                if (!label || item == previous)
                    continue;
                previous = item;
                line += label->sizeHint().width();
                ++cells;
            }
            if (cells > 1)
                line += (cells - 1) * grid->horizontalSpacing();
            needed = std::max(needed, line);
        }
        const QMargins m = grid->contentsMargins();
        needed += m.left() + m.right() + 2 * f->frameWidth();
        // Frames are widened and never narrowed. setFixedWidth keeps minimum and maximum equal, so
        // stateWordRoom() and a later check can still rely on the maximum.
        if (needed > f->maximumWidth())
            f->setFixedWidth(needed);
    }
}

void ScheduleEdit::fitStateWords()
{
    // Every mark's word and an estimate of up to a day show whole.
    const QFontMetrics metrics = label_3->fontMetrics();
    // The samples are 3599 and 86340 seconds, the last second under an hour and the last minute
    // under a day, written with the tilde in front.
    QStringList words = { QStringLiteral("~") + formatDuration(59 * 60 + 59),
        QStringLiteral("~") + formatDuration(23 * 3600 + 59 * 60) };
    for (const ScheduleList::Mark mark :
        { ScheduleList::Queued, ScheduleList::Running, ScheduleList::Finished,
            ScheduleList::Stopped, ScheduleList::Failed, ScheduleList::Interrupted })
        words << ScheduleList::markName(mark);
    int widest = 0;
    for (const QString& word : qAsConst(words))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    // One pixel is added to spare. If the widest word takes 70 and the room is 60, 11 are missing
    // and the frame grows by 11, giving a room of 71.
    const int missing = widest + 1 - stateWordRoom();
    if (missing > 0)
        frame_12->setFixedWidth(frame_12->maximumWidth() + missing);
}

// The text is measured with the label's own font. Label and tooltip are set only when they differ,
// so repeated calls with the same state cause no repaint.
void ScheduleEdit::setStateWord(const QString& word, const QString& tip)
{
    const int room = stateWordRoom();
    const QFontMetrics metrics = label_3->fontMetrics();
    QString shown = word;
    if (metrics.horizontalAdvance(word) > room) {
        // Whole words and an ellipsis ("waiting…"), where the words allow it.
        const QString ellipsis(QChar(0x2026));
        QString fits;
        // Adds words while they still fit together with the ellipsis, and stops at the first that
        // does not. If "a b" and the ellipsis fit but "a b c" does not, "a b…" is shown.
        for (const QString& part : word.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString longer = fits.isEmpty() ? part : fits + QLatin1Char(' ') + part;
            if (metrics.horizontalAdvance(longer + ellipsis) > room)
                break;
            fits = longer;
        }
        // When not even the first word fits, the text is cut between letters instead.
        shown = fits.isEmpty() ? metrics.elidedText(word, Qt::ElideRight, room) : fits + ellipsis;
    }
    if (label_3->text() != shown)
        label_3->setText(shown);
    // The full word is put in front of the tip when the label shows a shortened one; an uncut or
    // empty word leaves the tip as it was given.
    const QString fullTip = shown == word || word.isEmpty() ? tip : word + QLatin1Char('\n') + tip;
    if (label_3->toolTip() != fullTip)
        label_3->setToolTip(fullTip);
}
