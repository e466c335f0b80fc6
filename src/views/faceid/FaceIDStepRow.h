// One requirement of face unlock in the setup screen's card: a round indicator, its title and
// detail, and a check mark, a small spinner or the button that acts on it. Under the texts it
// can carry the system's answer when a settings page does not exist.
#pragma once

#include "model/FaceIDChecklist.h"

#include <QWidget>
#include <functional>

class KitLabel;
class QHBoxLayout;
class StyledButton;

class FaceIDStepRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kIndicatorPt = 26;

    FaceIDStepRow(FaceIDStep step, std::function<void()> action, QWidget *parent = nullptr);

    static QString title(FaceIDStep step);
    static QString detail(FaceIDStep step);
    static QString symbol(FaceIDStep step);
    static QString buttonTitle(FaceIDStep step, FaceIDStepStatus status);

    FaceIDStep step() const { return m_step; }
    FaceIDStepStatus status() const { return m_status; }
    bool isBusy() const { return m_busy; }
    void setState(FaceIDStepStatus status, bool busy);
    // A plain-text line under the detail; empty hides it.
    void setNote(const QString &note);
    QString note() const;
    QString detailText() const;
    // nullptr while the row shows a check mark or a spinner.
    StyledButton *button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildTrailing();

    FaceIDStep m_step;
    std::function<void()> m_action;
    FaceIDStepStatus m_status = FaceIDStepStatus::pending;
    bool m_busy = false;
    bool m_built = false;
    KitLabel *m_detail;
    KitLabel *m_note;
    QHBoxLayout *m_layout;
    QWidget *m_trailing = nullptr;
    StyledButton *m_button = nullptr;
};
