/*
 * Paints a label's text cut to the width at hand and keeps the tooltip in step with it. A new
 * text, a resize and a font change all end in updateTip(), which compares the cut text with the
 * whole one.
 */
#include "ui/elidedlabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    // Ignored lets a layout make the label narrower or wider than its size hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setText(const QString& text)
{
    QLabel::setText(text);
    updateTip();
}

QSize ElidedLabel::sizeHint() const
{
    const QSize whole = QLabel::sizeHint();
    // Asks for at most 40 average characters: at 7 pixels each, a text of 500 pixels asks for 280.
    return QSize(std::min(whole.width(), fontMetrics().averageCharWidth() * 40), whole.height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

bool ElidedLabel::event(QEvent* event)
{
    const bool done = QLabel::event(event);
    // A new text or font may fit where the old one did not, or not.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::Polish)
        updateTip();
    return done;
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine,
        option.palette, isEnabled(), shownText(), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    updateTip();
}

void ElidedLabel::updateTip()
{
    // A text that fits gets an empty tip, which removes the tooltip.
    const QString tip = shownText() == text() ? QString() : text();
    if (toolTip() != tip)
        setToolTip(tip);
}
