// The Nook's AI tab: a launcher for circle search with the lasso symbol, a "Circle to Search"
// button and a hint naming the circle-search hot key, which follows the stored label.
#pragma once

#include <QWidget>

class NotchViewModel;
class Settings;
class StyledButton;

class AIWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kSpacingPt = 6;
    static constexpr qreal kPaddingPt = 10;
    static constexpr qreal kSymbolPt = 22;
    static constexpr qreal kHintPt = 11;

    explicit AIWidget(NotchViewModel &vm, QWidget *parent = nullptr);

    // "or press " + the label + " anywhere".
    static QString hint(const QString &hotKeyLabel);
    StyledButton *button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The top of the centred stack.
    qreal stackTop() const;

    Settings &m_settings;
    StyledButton *m_button = nullptr;
};
