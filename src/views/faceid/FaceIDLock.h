// The padlock of face unlock, closed or sprung open, in a square of 1.3 × its size so the
// layout around it stays put when the symbol changes.
#pragma once

#include <QWidget>

class SymbolView;

class FaceIDLock : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kFrameScale = 1.3;

    FaceIDLock(bool open, qreal size, QWidget *parent = nullptr);

    bool isOpen() const { return m_open; }
    // The new padlock replaces the old one with the replace effect.
    void setOpen(bool open);
    const SymbolView &symbol() const { return *m_symbol; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static QString symbolName(bool open);

    bool m_open;
    qreal m_size;
    SymbolView *m_symbol;
};
