/*
 * Edits one schedule entry in a form and converts it to and from a flat list of strings. Target
 * element and core level give the edge energy, which moves the rows of both block sets; the chosen
 * crystal sets the lattice spacing in units, after which the angles must be shown again. Step and
 * quick scans have a block set each, and the scan type decides which one is visible, saved and
 * loaded. The handlers of the combo boxes change other fields too, so setValues() depends on
 * filling the form in a fixed order.
 */
#include "schedule/scheduleedit.h"

#include "app/optiontable.h"
#include "physics/crystallist.h"
#include "physics/units.h"
#include "physics/xraydata.h"
#include "schedule/fileselectdialog.h"
#include "schedule/oneblock.h"
#include "schedule/oneblocks.h"

#include <QMessageBox>

#include <algorithm>
#include <cmath>

namespace {

const QString pinkStyle = QStringLiteral("background-color: rgb(255, 192, 192);");

// These values are compared with combo box indexes, so they must follow the order in which the
// option tables fill the boxes.
enum ScanTypeIndex { QuickScan = 0, StepScan = 1 };
enum BlockSetupIndex { StandardSetup = 0, FileSetup = 1, UserSetup = 2 };

// Positions of the values list.
enum ValueIndex {
    // getValues() writes its strings in exactly this order. Three strings per block follow from
    // FirstBlockItem, which is 18: block i starts at 18 + 3 * i, so block 2 has its start, points
    // and step at 24, 25 and 26.
    HolderNoItem = 0,
    SampleIdItem,
    CommentItem,
    RefSampleItem,
    DataFileItem,
    TargetElmItem,
    TargetCoreItem,
    MeasDarkItem,
    TuningItem,
    MonoCrystalItem,
    ScanTypeItem,
    MeasModeItem,
    BlockDefTypeItem,
    StdBlockTypeItem,
    BlockDefFileItem,
    MeasTimesItem,
    BlocksItem,
    BlockUnitItem,
    FirstBlockItem
};

// A step set has one start more than it has steps, the last start being the end of the last block.
// A quick set is a single block and needs just its two ends.
struct StandardBlocks
{
    QStringList quickStarts;
    QStringList stepStarts;
    QVector<double> stepDeltas;
};

// The standard block types XAFS, XANES and EXAFS, relative to the edge in eV.
const StandardBlocks& standardBlocks(int type)
{
    static const StandardBlocks types[] = {
        { { QStringLiteral("R-300"), QStringLiteral("R+1100") },
            { QStringLiteral("R-300"), QStringLiteral("R-40"), QStringLiteral("R+50"),
                QStringLiteral("R+500"), QStringLiteral("R+1100") },
            { 6.5, 0.3, 2.5, 6.0 } },
        { { QStringLiteral("R-300"), QStringLiteral("R+500") },
            { QStringLiteral("R-300"), QStringLiteral("R-40"), QStringLiteral("R+50"),
                QStringLiteral("R+500") },
            { 6.5, 0.3, 10.0 } },
        { { QStringLiteral("R-300"), QStringLiteral("R+1100") },
            { QStringLiteral("R-300"), QStringLiteral("R-40"), QStringLiteral("R+50"),
                QStringLiteral("R+500"), QStringLiteral("R+1100") },
            { 6.5, 1.0, 2.5, 6.0 } },
    };
    // The index is not checked here; the caller must pass 0 to 2.
    return types[type];
}

// Step in eV for the single quick block of each standard type. Over the 800 eV from R-300 to R+500
// it gives 2666 points, the fraction being cut off.
const double quickStandardDelta = 0.3;

// The handler connected to the box runs only if the index really changes, so nothing that must
// happen on every load can be left to it.
void applyOption(QComboBox* box, const OptionTable& table, const QString& text)
{
    box->setCurrentIndex(table.indexOf(text));
}

} // namespace

// Returns the time of block i from a list separated by commas or spaces. Blocks beyond the list
// use its last time: "1,2" gives 2 for block 3. A negative index takes the first time, and an
// empty text gives 0, because split() still returns one empty item.
double measuringTime(const QString& times, int i)
{
    QString text = times;
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    const QStringList items = text.simplified().split(QLatin1Char(' '));
    if (i < 0)
        i = 0;
    return (i < items.size() ? items.at(i) : items.last()).toDouble();
}

ScheduleEdit::ScheduleEdit(QWidget* parent)
    : QFrame(parent)
    , errorBox(std::make_unique<QMessageBox>())
    , warningBox(std::make_unique<QMessageBox>())
{
    setupUi(this);
    // Non-modal, so the form can be corrected while the messages stay open.
    errorBox->setWindowModality(Qt::NonModal);
    warningBox->setWindowModality(Qt::NonModal);

    // Both sets must exist before the first handler runs below, since showAllNodes() uses them
    // without a check.
    stepBlocks = new OneBlocks(this);
    quickBlocks = new OneBlocks(this);
    stepBlocks->setup(0);
    quickBlocks->setup(0);

    connect(InsertUp, &QPushButton::clicked, this, &ScheduleEdit::insertUp);
    connect(InsertDown, &QPushButton::clicked, this, &ScheduleEdit::insertDown);
    connect(Copy, &QPushButton::clicked, this, &ScheduleEdit::copy);
    connect(Cut, &QPushButton::clicked, this, &ScheduleEdit::cut);

    setCheckResults(QStringList(), QStringList());
    connect(Errors, &QPushButton::clicked, errorBox.get(), &QMessageBox::show);
    connect(Warns, &QPushButton::clicked, warningBox.get(), &QMessageBox::show);

    darkOptions.fillComboBox(MeasDark);
    tuneOptions.fillComboBox(Tuning);
    scanTypeOptions.fillComboBox(ScanType);
    measModeOptions.fillComboBox(MeasMode);
    blkSetupOptions.fillComboBox(BlockDefType);
    stdTypeOptions.fillComboBox(StdBlockType);
    // Entry 0 stands for the automatic choice by edge energy, so crystal k of the list sits at
    // index k + 1 of the box.
    MonoCrystal->addItem(QStringLiteral("-"));
    for (const CrystalDef& c : crystals.defs())
        MonoCrystal->addItem(c.name);

    // From here on the handlers are called once by hand and connected afterwards. The initial
    // index raises no signal of its own, and a connection made earlier would let the setup steps
    // trigger handlers too soon.
    newMonoCrystalSelected(0);
    connect(MonoCrystal, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &ScheduleEdit::newMonoCrystalSelected);

    // These must be filled before newScanTypeSelected() runs below, as it copies one of the texts
    // into the form.
    keptStepTimes = QStringLiteral("1,1,1,1");
    keptQuickTimes = QStringLiteral("300");
    keptStepBlockCount = 4;

    stepBlocks->setup(Blocks->maximum());
    quickBlocks->setup(Blocks->maximum());
    OneBlocksLayout->addWidget(quickBlocks, 0, 0);
    OneBlocksLayout->addWidget(stepBlocks, 0, 1);

    BlockUnit->addItems(units.unitNames);

    setupBlockFileDialog();

    // Replaces the Cu edge that setup() gave to the rows with the edge of the form's target.
    newTargetSelected();
    connect(TargetElm, &QLineEdit::editingFinished, this, &ScheduleEdit::newTargetSelected);
    connect(TargetCore, &QLineEdit::editingFinished, this, &ScheduleEdit::newTargetSelected);

    newScanTypeSelected(ScanType->currentIndex());
    connect(ScanType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &ScheduleEdit::newScanTypeSelected);
    connect(MeasMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &ScheduleEdit::newMeasModeSelected);

    newBlockDefTypeSelected(BlockDefType->currentIndex());
    connect(BlockDefType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &ScheduleEdit::newBlockDefTypeSelected);
    newStdBlockTypeSelected(StdBlockType->currentIndex());
    connect(StdBlockType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &ScheduleEdit::newStdBlockTypeSelected);

    quickBlocks->setUnit(BlockUnit->currentIndex());
    stepBlocks->setUnit(BlockUnit->currentIndex());
    connect(BlockUnit, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &ScheduleEdit::newBlockUnitSelected);

    // Comes after the standard blocks are loaded, because setBlocks() sets a block count of its
    // own; here both sets take the count of the spin box.
    newRequestedBlocks(Blocks->value());
    connect(Blocks, QOverload<int>::of(&QSpinBox::valueChanged), this,
        &ScheduleEdit::newRequestedBlocks);

    connect(ToRel, &QPushButton::clicked, this, &ScheduleEdit::toRel);
    connect(ToAbs, &QPushButton::clicked, this, &ScheduleEdit::toAbs);
}

ScheduleEdit::~ScheduleEdit()
{
    delete blockFileDialog;
}

// The text is tried as a symbol first and then as an atomic number, so "Cu" and "29" both give 29.
// Text that is neither becomes 0 in toInt(), and unless the table has an element for that the
// result is -1.
int ScheduleEdit::targetAtomicNumber() const
{
    const QString text = TargetElm->text();
    const ElementData bySymbol = xrayData.byName(text);
    if (bySymbol.number > 0)
        return bySymbol.number;
    const int number = xrayData.byNumber(text.toInt()).number;
    return number > 0 ? number : -1;
}

ElementData ScheduleEdit::targetElement() const
{
    return xrayData.byNumber(targetAtomicNumber());
}

int ScheduleEdit::defaultEdgeIndex() const
{
    return crystals.defaultEdgeIndex(targetElement());
}

// Resolves the core level by name, then by number, then by the default for the element. "2" gives
// 2, while an empty text or "7" falls through to the default, since 7 lies outside the list of
// names checked below.
int ScheduleEdit::edgeIndex() const
{
    const QString text = TargetCore->text();
    const int byName = xrayData.edgeIndex(text);
    if (byName >= 0)
        return byName;
    // The form's help offers the edge numbers 0 to 3 as well as the names.
    bool isNumber = false;
    const int number = text.trimmed().toInt(&isNumber);
    if (isNumber && number >= 0 && number < xrayData.edgeNames().size())
        return number;
    return defaultEdgeIndex();
}

double ScheduleEdit::edgeEnergy() const
{
    const ElementData element = targetElement();
    const int g = edgeIndex();
    // A negative energy, which no real edge has, stands for a missing edge. Callers pass it on to
    // the rows unchecked.
    if (g < 0 || g >= ElementData::slotCount)
        return -1000.0;
    return element.edges[g].value * 1000.0;
}

OneBlocks* ScheduleEdit::activeBlocks() const
{
    // Anything but a step scan, also a box without a selection, counts as quick, so the result is
    // never null once the constructor has made the sets.
    return ScanType->currentIndex() == StepScan ? stepBlocks : quickBlocks;
}

void ScheduleEdit::showAllNodes()
{
    quickBlocks->showNodes();
    stepBlocks->showNodes();
}

void ScheduleEdit::newTargetSelected()
{
    const double e = edgeEnergy();
    quickBlocks->setEdge(e);
    stepBlocks->setEdge(e);
    // Only the automatic choice follows the target; a crystal picked by hand stays. The edge was
    // set above with the old spacing, so angles already on show are out of date if the spacing
    // changes here.
    if (MonoCrystal->currentIndex() == 0) {
        const double before = units.d;
        selectCrystalForTarget();
        // Angles depend on the crystal: show them with the one now in use.
        if (units.d != before)
            showAllNodes();
    }
}

void ScheduleEdit::selectCrystalForTarget()
{
    if (crystals.isEmpty())
        return;
    const int i = crystals.autoChoice(edgeEnergy());
    // An index outside the list leaves the spacing as it was.
    if (i >= 0 && i < crystals.count())
        units.setD(crystals.at(i).d);
}

// Index 0 chooses by edge energy, higher ones take crystal idx - 1. With no selection (-1) the
// spacing stays, but the rows are still shown again.
void ScheduleEdit::newMonoCrystalSelected(int idx)
{
    if (idx == 0)
        selectCrystalForTarget();
    else if (idx > 0 && idx - 1 < crystals.count())
        units.setD(crystals.at(idx - 1).d);
    showAllNodes();
}

void ScheduleEdit::setCrystalByName(const QString& name)
{
    // The + 1 steps over the "-" entry; an index of -1 would land on that entry and so mean the
    // automatic choice.
    MonoCrystal->setCurrentIndex(crystals.indexOfName(name) + 1);
}

// Swaps block count and measuring times between the two scan types, keeping those of the type
// being left. It must run only when the type has changed: a second call for a quick scan would
// store the quick count of 1 as the count to restore for step scans.
void ScheduleEdit::newScanTypeSelected(int idx)
{
    if (idx == QuickScan) {
        MeasMode->setCurrentIndex(0);
        MeasMode->setEnabled(false);
        // Saved before the next call, which overwrites the spin box with 1.
        keptStepBlockCount = Blocks->value();
        newRequestedBlocks(1);
        keptStepTimes = MeasTimes->text();
        MeasTimes->setText(keptQuickTimes);
    } else if (idx == StepScan) {
        MeasMode->setEnabled(true);
        // The box already has its new index here, so this call also switches which set is visible.
        newRequestedBlocks(keptStepBlockCount);
        keptQuickTimes = MeasTimes->text();
        MeasTimes->setText(keptStepTimes);
    }
}

void ScheduleEdit::newMeasModeSelected(int idx)
{
    Q_UNUSED(idx)
}

// Gives both sets the same count and shows the one for the scan type. The maximum itself is
// refused: with a maximum of 10, counts 1 to 9 pass and others change nothing.
void ScheduleEdit::newRequestedBlocks(int val)
{
    // Each set has rows for one block less than the spin box allows.
    if (val < 1 || val >= Blocks->maximum())
        return;
    // When called from code, this raises valueChanged and enters the method again. The nested call
    // finds the value already set, so the recursion ends there.
    Blocks->setValue(val);
    quickBlocks->setVisible(ScanType->currentIndex() == QuickScan);
    quickBlocks->setBlockCount(val);
    stepBlocks->setVisible(ScanType->currentIndex() == StepScan);
    stepBlocks->setBlockCount(val);
}

void ScheduleEdit::newBlockDefTypeSelected(int idx)
{
    switch (idx) {
    case StandardSetup:
        BlockDefStdFrame->setEnabled(true);
        BlockDefFileFrame->setVisible(false);
        BlockDefUserFrame->setEnabled(false);
        break;
    case FileSetup:
        BlockDefStdFrame->setEnabled(false);
        BlockDefFileFrame->setVisible(true);
        BlockDefUserFrame->setEnabled(false);
        break;
    case UserSetup:
        // Unlike with a file, the standard frame stays enabled, so a standard type can still be
        // chosen during user setup.
        BlockDefStdFrame->setEnabled(true);
        BlockDefFileFrame->setVisible(false);
        BlockDefUserFrame->setEnabled(true);
        break;
    default:
        break;
    }
}

void ScheduleEdit::newStdBlockTypeSelected(int idx)
{
    // Guards the unchecked table access in standardBlocks().
    if (idx < 0 || idx > 2)
        return;
    const StandardBlocks& type = standardBlocks(idx);
    // Both sets are loaded whatever the scan type, so switching it later needs no reload. The
    // points lists are empty because setBlocks() derives the points from the steps.
    quickBlocks->setBlocks(1, type.quickStarts, {}, { quickStandardDelta });
    stepBlocks->setBlocks(type.stepDeltas.size(), type.stepStarts, {}, type.stepDeltas);
}

void ScheduleEdit::newBlockUnitSelected(int idx)
{
    // Both sets change together, so the one brought up by a later switch already matches the
    // BlockUnit box.
    quickBlocks->setUnit(idx);
    stepBlocks->setUnit(idx);
}

void ScheduleEdit::toRel()
{
    quickBlocks->setRelative(true);
    stepBlocks->setRelative(true);
}

void ScheduleEdit::toAbs()
{
    quickBlocks->setRelative(false);
    stepBlocks->setRelative(false);
}

// Writes the form in the order of ValueIndex, then the rows of the active set as they are shown,
// in the unit named just before them. Four blocks give 18 + 12 = 30 strings. The end row is not
// written; placeEndRow() works it out again on loading.
QStringList ScheduleEdit::getValues() const
{
    const ElementData element = targetElement();
    QStringList values;
    values << HolderNo->text() << SampleId->text() << Comment->text() << RefSample->text()
           << DataFile->text()
           // The symbol, also for an element typed by number: reading the
           // list back must find the element again.
           << (element.number > 0 ? element.name : QString())
           << xrayData.edgeNames().value(edgeIndex()) << MeasDark->currentText()
           << Tuning->currentText() << MonoCrystal->currentText() << ScanType->currentText()
           << MeasMode->currentText() << BlockDefType->currentText() << StdBlockType->currentText()
           << BlockDefFile->text() << MeasTimes->text() << QString::number(Blocks->value())
           << BlockUnit->currentText();
    const OneBlocks* set = activeBlocks();
    for (int i = 0; i < Blocks->value() && i < set->rowCount(); ++i) {
        const OneBlock* r = set->row(i);
        values << r->StartPos->text() << r->Points->text() << r->Delta->text();
    }
    return values;
}

// Loads a list that may be shorter than a full one: fields without an entry keep their content.
// Messages are appended to the two lists and shown, and the result is false as soon as errors
// holds anything, including what the caller had put there. Warnings do not affect it.
bool ScheduleEdit::setValues(const QStringList& values, QStringList& errors, QStringList& warnings)
{
    const int size = values.size();
    auto has = [size](int i) { return i < size; };

    if (has(HolderNoItem))
        HolderNo->setText(values[HolderNoItem]);
    if (has(SampleIdItem))
        SampleId->setText(values[SampleIdItem]);
    // value() returns an empty text past the end of the list, so a list too short to name a holder
    // or sample is reported too.
    if (values.value(HolderNoItem).isEmpty() && values.value(SampleIdItem).isEmpty())
        errors << tr("Holder No. or Sample ID must be specified.");
    if (has(CommentItem))
        Comment->setText(values[CommentItem]);
    if (has(RefSampleItem))
        RefSample->setText(values[RefSampleItem]);
    if (has(DataFileItem))
        DataFile->setText(values[DataFileItem]);
    if (has(TargetElmItem))
        TargetElm->setText(values[TargetElmItem]);
    if (values.value(TargetElmItem).isEmpty())
        errors << tr("Target Element must be specified.");
    if (has(TargetCoreItem))
        TargetCore->setText(values[TargetCoreItem]);
    // setText() does not raise editingFinished, so the new edge has to be applied by hand. It
    // comes before the crystal, whose automatic choice depends on it.
    newTargetSelected();

    if (has(MeasDarkItem))
        applyOption(MeasDark, darkOptions, values[MeasDarkItem]);
    if (has(TuningItem))
        applyOption(Tuning, tuneOptions, values[TuningItem]);
    if (has(MonoCrystalItem))
        setCrystalByName(values[MonoCrystalItem]);
    // The scan type goes before measuring mode, times and block count, because its handler
    // overwrites all three.
    if (has(ScanTypeItem))
        applyOption(ScanType, scanTypeOptions, values[ScanTypeItem]);
    if (has(MeasModeItem))
        applyOption(MeasMode, measModeOptions, values[MeasModeItem]);
    if (has(BlockDefTypeItem))
        applyOption(BlockDefType, blkSetupOptions, values[BlockDefTypeItem]);
    // A changed type reloads both sets with standard blocks, so it must precede the rows read
    // below.
    if (has(StdBlockTypeItem))
        applyOption(StdBlockType, stdTypeOptions, values[StdBlockTypeItem]);
    if (has(BlockDefFileItem))
        BlockDefFile->setText(values[BlockDefFileItem]);
    if (has(MeasTimesItem))
        MeasTimes->setText(values[MeasTimesItem]);

    bool countAccepted = true;
    if (has(BlocksItem)) {
        // Text that is no number becomes 0 and is refused like any other count out of range.
        const int requested = values[BlocksItem].toInt();
        if (requested < 1 || requested >= Blocks->maximum()) {
            countAccepted = false;
            warnings << tr("Block count \"%1\" is out of range 1 to %2; %3 blocks kept.")
                            .arg(values[BlocksItem])
                            .arg(Blocks->maximum() - 1)
                            .arg(Blocks->value());
        } else {
            newRequestedBlocks(requested);
        }
    }
    if (has(BlockUnitItem)) {
        // The match is exact, including case; an unknown unit leaves the current one. The unit
        // must be set before the start texts are read, as they are given in it.
        const int u = BlockUnit->findText(
            values[BlockUnitItem], Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (u >= 0)
            BlockUnit->setCurrentIndex(u);
    }

    OneBlocks* set = activeBlocks();
    const int count = std::min(Blocks->value(), set->rowCount() - 1);
    // Four blocks need 18 + 12 = 30 strings. A list of 25 gives a warning that it holds 2 of 4
    // blocks, as (25 - 18) / 3 is cut down to 2. After a refused count there is no second warning.
    if (has(BlocksItem) && countAccepted && size < FirstBlockItem + 3 * count) {
        warnings << tr("The values list holds %1 of %2 blocks; the other blocks keep their values.")
                        .arg(std::max(0, size - FirstBlockItem) / 3)
                        .arg(count);
    }
    for (int i = 0; i < count; ++i) {
        const int at = FirstBlockItem + 3 * i;
        OneBlock* r = set->row(i);
        if (has(at)) {
            r->StartPos->setText(values[at]);
            r->readStartPos();
        }
        // Points and step are both taken as listed. Setting the text does not raise
        // editingFinished, so neither is recalculated from the other against an end row that is
        // not yet placed.
        if (has(at + 1))
            r->Points->setText(values[at + 1]);
        if (has(at + 2))
            r->Delta->setText(values[at + 2]);
    }
    // The list carries no end position: the last block ends where its points
    // and step take it, not wherever the entry's end row stood before.
    if (count > 0 && has(FirstBlockItem + 3 * count - 1))
        placeEndRow(set, count);

    setCheckResults(errors, warnings);
    return errors.isEmpty();
}

// Puts the end row at start + points * step, counted in the shown unit as width() does. With a
// last block at R+500, 100 points and a step of 6, the end text becomes "R1100".
void ScheduleEdit::placeEndRow(OneBlocks* set, int count)
{
    OneBlock* last = set->row(count - 1);
    OneBlock* end = set->row(count);
    if (!last || !end)
        return;
    bool pointsOk = false;
    bool deltaOk = false;
    const int points = last->Points->text().toInt(&pointsOk);
    const double delta = last->Delta->text().toDouble(&deltaOk);
    // Nothing is moved if a text is no number or the points are not positive. A negative step is
    // allowed, since angles fall as the energy rises.
    if (!pointsOk || !deltaOk || points <= 0 || !std::isfinite(delta))
        return;
    const double endInUnit = last->positionInUnit() + points * delta;
    if (!std::isfinite(endInUnit))
        return;
    // The end row takes the same form as the last block, so a relative set stays relative
    // throughout.
    if (last->isRelative()) {
        const double edgeInUnit = fromEv(last->edgeEnergy(), last->unit());
        end->StartPos->setText(QLatin1Char('R') + formatBlockNumber(endInUnit - edgeInUnit));
    } else {
        end->StartPos->setText(formatBlockNumber(endInUnit));
    }
    // Setting the text alone would not update the stored energy, from which the widths are
    // calculated.
    end->readStartPos();
}

void ScheduleEdit::setCheckResults(const QStringList& errors, const QStringList& warnings)
{
    // The parameters hide the members of the same name, hence this->.
    this->errors = errors;
    this->warnings = warnings;
    errorBox->setText(errors.isEmpty() ? tr("No. Erros") : errors.join(QLatin1Char('\n')));
    warningBox->setText(warnings.isEmpty() ? tr("No. Warnings") : warnings.join(QLatin1Char('\n')));
    // An empty style sheet takes the pink away again once a list has no entries.
    Errors->setStyleSheet(errors.isEmpty() ? QString() : pinkStyle);
    Warns->setStyleSheet(warnings.isEmpty() ? QString() : pinkStyle);
}
