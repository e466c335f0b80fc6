// A stand-alone permissions page in the settings window's palette: a header saying none is
// required, one card with every offered permission, its live status and one action, and a
// footer with the granted count and Done. Pictured by the render harness; no window shows it.
#pragma once

#include <QWidget>
#include <functional>

class PermissionCenter;
class StyledButton;

class PermissionsView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidthPt = 620;
    static constexpr int kHeightPt = 720;

    PermissionsView(
        PermissionCenter &center, std::function<void()> onDone, qreal footerHeight, QWidget *parent = nullptr);

    // "3 of 9 granted".
    QString countText() const;
    // Each offered permission's row: its title and what its trailing control says.
    QStringList rowSummaries() const;
    StyledButton *doneButton() const { return m_done; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    PermissionCenter &m_center;
    qreal m_footerHeight;
    QWidget *m_list = nullptr;
    QWidget *m_footer = nullptr;
    StyledButton *m_done = nullptr;
};
