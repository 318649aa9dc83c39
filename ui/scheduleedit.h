#pragma once

#include "schedule/blockfilereport.h"
#include "schedule/entryvalue.h"

#include "ui_scheduleedit.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class FileSelectDialog;
class OneBlocks;
class QMessageBox;
class QPushButton;
class ScanChart;
struct ElementData;

// The editor of one entry of the measurement schedule: the form shows an
// entry value (its widgets TargetElm, ScanType, Blocks, MeasTimes, ... are the
// value's fields) and writes every edit back to it, applying the entry's
// rules. The entry exports and imports itself as a values list.
class ScheduleEdit : public QFrame, public Ui_ScheduleEdit
{
    Q_OBJECT

public:
    // A new entry (the value of EntryValue::newEntry()).
    explicit ScheduleEdit(QWidget* parent = nullptr);
    // A form showing the value; no rule runs, the crystal in use stays.
    explicit ScheduleEdit(const EntryValue& value, QWidget* parent = nullptr);
    ~ScheduleEdit() override;

    // Shows a word on the entry's run (or its estimate) under its buttons,
    // cut to the room there; the whole word goes into the tooltip's first line.
    void setStateWord(const QString& word, const QString& tip);

    // Lays the form out for a narrow pane: two fields side by side, the
    // block set-up below them and the blocks as a small table, a line per
    // position. For good: the form is built for one place.
    void useNarrowLayout();
    bool isNarrow() const { return m_narrow; }
    // Brings the sizes its layouts hold up to date, also while hidden (a
    // hidden form's nested layouts tell their parents nothing).
    void settleLayout();

    const EntryValue& value() const { return m_value; }
    // Shows another value; no rule runs.
    void setValue(const EntryValue& value);

    // Holder, sample, comment, reference, file, element, edge, dark, tuning,
    // crystal, scan type, mode, block set-up, standard type, block file,
    // times, block count, unit (18 items), then start, points and delta of
    // each block of the active set.
    QStringList getValues() const;
    // Applies a values list as far as it goes; appends its findings to the
    // two lists, shows them on the entry and returns true without errors.
    bool setValues(const QStringList& values, QStringList& errors, QStringList& warnings);

    // The edge used when TargetCore names none: the highest the crystals reach.
    int defaultEdgeIndex() const;
    // The edge of TargetCore ("K", "L1", "L2", "L3" or 0-3), else the default.
    int edgeIndex() const;
    // The element of TargetElm, by symbol or atomic number; -1 when unknown.
    int targetAtomicNumber() const;
    // The X-ray record of the target (the default record when unknown).
    ElementData targetElement() const;
    // The energy of the target's edge in eV.
    double edgeEnergy() const;
    // The block set of the entry's scan type: Step at ScanType 1, else Quick.
    OneBlocks* activeBlocks() const;
    OneBlocks* quickBlockSet() const { return quickBlocks; }
    OneBlocks* stepBlockSet() const { return stepBlocks; }

    void setCrystalByName(const QString& name);
    // Sets the lattice spacing of the crystal chosen for the target's edge.
    void selectCrystalForTarget();
    // Keeps the findings and shows them: a pink E. or W. button, its box text.
    void setCheckResults(const QStringList& errors, const QStringList& warnings);
    const QStringList& checkErrors() const { return m_value.errors; }
    const QStringList& checkWarnings() const { return m_value.warnings; }
    // The boxes that list the findings; built when first asked for.
    QMessageBox* errorMessageBox() const;
    QMessageBox* warningMessageBox() const;
    // The window with the entry's planned scan (button ShowPlan); built and
    // shown when first asked for, following the entry from then on.
    ScanChart* planWindow();
    QPushButton* planButton() const { return showPlan; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

signals:
    void insertUp();
    void insertDown();
    void copy();
    void cut();
    // A line for the program's log (a block file that was not loaded, say).
    void log(const QString& msg, const QColor& c);
    // The value changed through the form (typing, a choice, a rule, a file).
    void edited();

private slots:
    void newTargetSelected();
    void newMonoCrystalSelected(int idx);
    void newScanTypeSelected(int idx);
    void newMeasModeSelected(int idx);
    void newRequestedBlocks(int val);
    void newBlockDefTypeSelected(int idx);
    void newStdBlockTypeSelected(int idx);
    void newBlockUnitSelected(int idx);
    void toRel();
    void toAbs();
    void selectBlockDefFile();
    void saveBlockDefFile();
    void blockFileSelected(QString fname);
    void saveBlockFile(QString fname);
    void loadBlockFile(QString fname);
    void readBlockFromNormal(QString fname);
    void readBlockFrom9809(QString fname);

private:
    // Builds the form and connects its widgets; shows no value yet.
    void build();
    // The block file dialog, to open a file or to save to one.
    void showBlockFileDialog(bool saving);
    // Creates blockFileDialog and connects the block-file buttons.
    void setupBlockFileDialog();
    // Shows the whole value, with the widgets' own signals held back.
    void showValue();
    void showCheckResults();
    // The width the state word has under the entry's number; widened once so
    // that every mark's word fits.
    int stateWordRoom() const;
    void fitStateWords();
    // Widens a frame of fixed width whose captions do not fit it.
    void fitCaptions();
    // Disabled fields keep a grey that reads on every mark's colour.
    void keepDisabledReadable();
    QString errorText() const;
    QString warningText() const;
    // After a rule changed the value: show it and tell the world.
    void changed();

    EntryValue m_value;
    // Most entries never show their findings: the boxes come when asked for.
    mutable std::unique_ptr<QMessageBox> errorBox;
    mutable std::unique_ptr<QMessageBox> warningBox;
    OneBlocks* stepBlocks = nullptr;
    OneBlocks* quickBlocks = nullptr;
    // Parented like the entry; the entry deletes it when it goes first.
    QPointer<FileSelectDialog> blockFileDialog;
    bool savingBlockFile = false;
    bool m_narrow = false;
    bool m_readablePending = false;
    QPushButton* showPlan = nullptr;
    QPointer<ScanChart> plan;
};
