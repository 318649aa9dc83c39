#pragma once

#include "ui_scheduleedit.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class FileSelectDialog;
class OneBlocks;
class QMessageBox;
struct ElementData;

// One entry of the measurement schedule and its editor. The form's widgets
// (TargetElm, ScanType, Blocks, MeasTimes, ...) are the entry's fields and
// are read directly; the entry exports and imports itself as a values list.
class ScheduleEdit : public QFrame, public Ui_ScheduleEdit
{
    Q_OBJECT

public:
    explicit ScheduleEdit(QWidget* parent = nullptr);
    ~ScheduleEdit() override;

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
    const QStringList& checkErrors() const { return errors; }
    const QStringList& checkWarnings() const { return warnings; }
    QMessageBox* errorMessageBox() const { return errorBox.get(); }
    QMessageBox* warningMessageBox() const { return warningBox.get(); }

signals:
    void insertUp();
    void insertDown();
    void copy();
    void cut();
    // A line for the program's log (a block file that was not loaded, say).
    void log(const QString& msg, const QColor& c);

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
    // Creates blockFileDialog and connects the block-file buttons.
    void setupBlockFileDialog();
    void showAllNodes();
    // Puts the end row of an imported set where the last block's points and step end.
    void placeEndRow(OneBlocks* set, int count);

    QStringList errors;
    QStringList warnings;
    std::unique_ptr<QMessageBox> errorBox;
    std::unique_ptr<QMessageBox> warningBox;
    int keptStepBlockCount = 4;
    QString keptStepTimes;
    QString keptQuickTimes;
    OneBlocks* stepBlocks = nullptr;
    OneBlocks* quickBlocks = nullptr;
    // Parented like the entry; the entry deletes it when it goes first.
    QPointer<FileSelectDialog> blockFileDialog;
    bool savingBlockFile = false;
};

// The measuring time of block i from a times text ("1, 1, 5, 10"): item i,
// or the last item when there are fewer; 0 for an empty text.
double measuringTime(const QString& times, int i);
