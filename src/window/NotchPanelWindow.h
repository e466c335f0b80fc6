// The notch's window on one screen: a frameless, translucent strip across the top edge that
// stays above other windows and never takes focus unless the opened notch offers text
// fields. It hosts the notch's root view; wheel events the root view leaves unused become
// swipes.
#pragma once

#include "window/SwipeRecognizer.h"

#include <QWidget>
#include <optional>

class QScreen;

class NotchPanelWindow : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotchPanelWindow)

public:
    // Made on `screen` (Qt's primary when none): a screen of another X screen cannot take a
    // window made elsewhere.
    explicit NotchPanelWindow(QScreen *screen = nullptr);

    SwipeRecognizer &swipes() { return m_swipes; }
    // The hosted root view fills the window.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // Whether the window may take keyboard focus (for the opened notch's text fields). Made
    // unfocusable while it holds the keyboard, it hands it back to the window that had it.
    void setFocusable(bool focusable);
    bool isFocusable() const { return m_focusable; }

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SwipeRecognizer m_swipes;
    QWidget *m_content = nullptr;
    bool m_focusable = false;
    // The other program's window that had the keyboard before a click gave it to us.
    std::optional<quint64> m_previousActive;
};
