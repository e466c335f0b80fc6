/*
 * Stretches a line edit over a fixed-height widget that paints the rounded well and the focus ring
 * beneath it. The edit holds the text: reads and writes go straight to it, and its changes are
 * passed on as this class's own signal. An event filter on the edit repaints the outer widget when
 * focus changes, since the ring is drawn there.
 */
#include "views/settings/SearchField.h"

#include "views/kit/ContinuousShape.h"
#include "views/kit/FocusRing.h"
#include "views/kit/Skin.h"
#include "views/kit/Typeface.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

SearchField::SearchField(const QString &prompt, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
{
    setFixedHeight(kHeightPt);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(prompt);
    m_edit->setFont(Typeface::text(12.5));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = m_edit->palette();
    // Transparent, so the well painted by the parent shows through the edit.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Skin::label());
    palette.setColor(QPalette::PlaceholderText, Skin::tertiaryLabel());
    m_edit->setPalette(palette);
    m_edit->setAutoFillBackground(false);
    // The field covers the whole well (its text inset instead), so whatever redraws the field,
    // a change of focus or of keyboard use, redraws the ring on the well's edge too.
    m_edit->setTextMargins(10, 0, 10, 0);
    FocusRing::drawsItself(*m_edit);
    FocusRing::watchInput();
    m_edit->installEventFilter(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, &SearchField::textChanged);
}

QString SearchField::text() const
{
    return m_edit->text();
}

void SearchField::setText(const QString &text)
{
    // QLineEdit::setText moves the cursor to the end and clears the undo history even for equal
    // text.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void SearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ContinuousShape::roundedRect(QRectF(rect()), kRadiusPt), Skin::well());
    if (FocusRing::isShown(*m_edit))
        FocusRing::paint(painter, FocusRing::around(QRectF(rect()), kRadiusPt));
}

bool SearchField::eventFilter(QObject *watched, QEvent *event)
{
    // Only asks for a repaint; the event still goes on to the edit.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}
