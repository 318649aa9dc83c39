/*
 * Shows one row's three texts in line edits and writes each change back to the bound value object.
 * Typing goes from textChanged into m_row and out as edited(). Changes made through m_row come
 * back by showRow(), which stays silent, so the methods that make them emit edited() themselves. A
 * finished edit of points or step is only announced; the other number is worked out by whoever
 * listens.
 */
#include "schedule/oneblock.h"

#include <QSignalBlocker>

namespace {

// Without the blocker, showing a value would run the textChanged handlers and store it again as if
// typed. Equal text is skipped because setText() would move the cursor and clear the undo history.
void showText(QLineEdit* field, const QString& text)
{
    if (field->text() == text)
        return;
    const QSignalBlocker blocker(field);
    field->setText(text);
}

} // namespace

OneBlock::OneBlock(int kind, QWidget* parent)
    : QFrame(parent)
{
    setupUi(this);
    shareToolTips();
    applyKind(kind);
    // The texts of the fields are the row's texts: what is typed or set goes
    // into the value at once.
    connect(StartPos, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_row->startText = text;
        emit edited();
    });
    connect(Points, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_row->pointsText = text;
        emit edited();
    });
    connect(Delta, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_row->deltaText = text;
        emit edited();
    });
    connect(StartPos, &QLineEdit::editingFinished, this, &OneBlock::startPosEdited);
    connect(Points, &QLineEdit::editingFinished, this, &OneBlock::pointsEdited);
    connect(Delta, &QLineEdit::editingFinished, this, &OneBlock::deltaEdited);
}

void OneBlock::shareToolTips()
{
    // A schedule shows many rows; their long help texts are kept once.
    static QString shared[3];
    QLineEdit* const fields[3] = { StartPos, Points, Delta };
    for (int i = 0; i < 3; ++i) {
        const QString tip = fields[i]->toolTip();
        // Equal text is replaced by the shared string, so the rows use one buffer through
        // QString's implicit sharing.
        if (tip == shared[i])
            fields[i]->setToolTip(shared[i]);
        else
            shared[i] = tip;
    }
}

void OneBlock::applyKind(int kind)
{
    const bool labels = kind == FirstRow;
    Rem01->setVisible(labels);
    Rem02->setVisible(labels);
    Rem03->setVisible(labels);
    const bool editable = kind != EndRow;
    // Compared with the field's own setting: its frame may be disabled.
    if (Points->testAttribute(Qt::WA_ForceDisabled) == editable) {
        Points->setEnabled(editable);
        Delta->setEnabled(editable);
    }
}

void OneBlock::bind(BlockRowValue* row)
{
    // A null row falls back to the widget's own value, so m_row can then be used without a check.
    m_row = row ? row : &m_ownRow;
    showRow();
}

void OneBlock::showRow()
{
    showText(StartPos, m_row->startText);
    showText(Points, m_row->pointsText);
    showText(Delta, m_row->deltaText);
}

void OneBlock::setRelative(bool relative)
{
    m_row->setRelative(relative);
    showRow();
    emit edited();
}

void OneBlock::setEdge(double e)
{
    m_row->setEdge(e);
    showRow();
    emit edited();
}

void OneBlock::showNode()
{
    m_row->showNode();
    showRow();
    emit edited();
}

void OneBlock::readStartPos()
{
    m_row->startText = StartPos->text();
    m_row->readStartPos();
    emit edited();
}

void OneBlock::startPosEdited()
{
    readStartPos();
}

void OneBlock::pointsEdited()
{
    emit newPoints();
}

void OneBlock::deltaEdited()
{
    emit newDelta();
}
