#include "ui/oneblock.h"

#include "physics/units.h"

#include <QEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

void showText(QLineEdit* field, const QString& text)
{
    if (field->text() == text)
        return;
    const QSignalBlocker blocker(field);
    field->setText(text);
}

// The numbers with the longest texts the fields show in a unit. The texts
// carry six significant digits (formatBlockNumber), so they are longest for
// the smallest magnitudes a unit's values reach.
struct WidestNumbers
{
    double start; // an absolute position
    double offset; // a position relative to the edge, shown after an "R"
    double step; // a step width, falling in A and deg as the energy rises
};

WidestNumbers widestNumbers(int unit)
{
    switch (unit) {
    case UnitEv: // energies up to 100 keV, offsets of eV to keV, steps below 1 eV
        return { 99999.9, -1234.56, -0.123457 };
    case UnitKev:
        return { 99.9999, -0.0123457, -0.000123457 };
    case UnitAngstrom: // wavelengths below 1 A, offsets and steps far smaller
        return { 0.123457, -0.00123457, -1.23457e-05 };
    case UnitDegree:
        return { 99.9999, -0.0123457, -0.000123457 };
    default: // no unit of the table: room for the longest of all
        return { 0.123457, -0.00123457, -0.000123457 };
    }
}

// The number of steps shows as an integer of up to six digits.
const char widestPoints[] = "999999";

// QLineEdit keeps this many pixels between its text and its text margins on
// either side; its own size hint counts them as well.
constexpr int lineEditSideMargin = 2;

// The text as the field's font draws it widest: every digit as its widest
// digit.
QString inWidestDigits(QString text, const QFontMetrics& fm)
{
    QChar widest = QLatin1Char('0');
    for (char c = '1'; c <= '9'; ++c) {
        if (fm.horizontalAdvance(QLatin1Char(c)) > fm.horizontalAdvance(widest))
            widest = QLatin1Char(c);
    }
    for (QChar& c : text) {
        if (c.isDigit())
            c = widest;
    }
    return text;
}

// The width the field needs to show a text of the given advance without
// scrolling it: the text, room for the cursor after it, the field's margins
// and its frame, as QLineEdit reckons its own size hint.
int fieldWidth(const QLineEdit* field, int advance)
{
    QStyleOptionFrame opt;
    opt.initFrom(field);
    opt.lineWidth = field->hasFrame()
        ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, field)
        : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    if (field->isReadOnly())
        opt.state |= QStyle::State_ReadOnly;
    opt.features = QStyleOptionFrame::None;
    const QMargins text = field->textMargins();
    const QMargins outer = field->contentsMargins();
    const int cursor = field->style()->pixelMetric(QStyle::PM_TextCursorWidth, &opt, field);
    const int w = advance + cursor + 2 * lineEditSideMargin + text.left() + text.right()
        + outer.left() + outer.right();
    const int h = field->fontMetrics().height() + text.top() + text.bottom();
    return field->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(w, h), field).width();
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
        fitFields();
        emit edited();
    });
    connect(Points, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_row->pointsText = text;
        fitFields();
        emit edited();
    });
    connect(Delta, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_row->deltaText = text;
        fitFields();
        emit edited();
    });
    connect(StartPos, &QLineEdit::editingFinished, this, &OneBlock::startPosEdited);
    connect(Points, &QLineEdit::editingFinished, this, &OneBlock::pointsEdited);
    connect(Delta, &QLineEdit::editingFinished, this, &OneBlock::deltaEdited);
    // The widths follow the fields' fonts and style.
    for (QLineEdit* field : { StartPos, Points, Delta })
        field->installEventFilter(this);
    fitFields();
}

bool OneBlock::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_fitUnit = -1;
        fitFields();
    }
    return QFrame::eventFilter(watched, event);
}

void OneBlock::fitFields()
{
    QLineEdit* const fields[3] = { StartPos, Points, Delta };
    if (m_fitUnit != m_row->unit || m_fitRelative != m_row->isRelative) {
        m_fitUnit = m_row->unit;
        m_fitRelative = m_row->isRelative;
        const WidestNumbers widest = widestNumbers(m_fitUnit);
        const QString texts[3] = {
            m_fitRelative ? QLatin1Char('R') + formatBlockNumber(widest.offset)
                          : formatBlockNumber(widest.start),
            QLatin1String(widestPoints),
            formatBlockNumber(widest.step),
        };
        for (int i = 0; i < 3; ++i) {
            const QFontMetrics fm = fields[i]->fontMetrics();
            FieldFit& fit = m_fits[i];
            fit.leastAdvance = fm.horizontalAdvance(inWidestDigits(texts[i], fm));
            fit.leastWidth = fieldWidth(fields[i], fit.leastAdvance);
            fit.fitted = false;
        }
    }
    // A text longer than those of the unit widens its field further.
    for (int i = 0; i < 3; ++i) {
        QLineEdit* field = fields[i];
        FieldFit& fit = m_fits[i];
        if (fit.fitted && fit.text == field->text())
            continue;
        fit.text = field->text();
        fit.fitted = true;
        const int advance = field->fontMetrics().horizontalAdvance(fit.text);
        const int w = advance > fit.leastAdvance ? fieldWidth(field, advance) : fit.leastWidth;
        if (field->minimumWidth() != w)
            field->setMinimumWidth(w);
    }
}

void OneBlock::shareToolTips()
{
    // A schedule shows many rows; their long help texts are kept once.
    static QString shared[3];
    QLineEdit* const fields[3] = { StartPos, Points, Delta };
    for (int i = 0; i < 3; ++i) {
        const QString tip = fields[i]->toolTip();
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

void OneBlock::setTableLine(bool line)
{
    QWidget* const labels[3] = { Rem01, Rem02, Rem03 };
    QWidget* const fields[3] = { StartPos, Points, Delta };
    for (int i = 0; i < 3; ++i) {
        gridLayout->removeWidget(labels[i]);
        gridLayout->removeWidget(fields[i]);
    }
    for (int i = 0; i < 3; ++i) {
        if (line) {
            gridLayout->addWidget(labels[i], 0, i);
            gridLayout->addWidget(fields[i], 1, i);
        } else {
            gridLayout->addWidget(labels[i], i, 0);
            gridLayout->addWidget(fields[i], i, 1);
        }
        // The lines of a table share their columns: equal thirds, whatever
        // the titles above the first line.
        gridLayout->setColumnStretch(i, line ? 1 : 0);
        labels[i]->setSizePolicy(line ? QSizePolicy::Ignored : QSizePolicy::Maximum,
            labels[i]->sizePolicy().verticalPolicy());
    }
}

void OneBlock::bind(BlockRowValue* row)
{
    m_row = row ? row : &m_ownRow;
    showRow();
}

void OneBlock::showRow()
{
    showText(StartPos, m_row->startText);
    showText(Points, m_row->pointsText);
    showText(Delta, m_row->deltaText);
    fitFields();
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
    fitFields();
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
