// The Desk card's list: one row per Desk widget, in Desk order. Rows can be dragged within
// the list and clicked to select; under the render flag it is a still stack of rows.
#pragma once

#include "core/NookSection.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

class DeskRow;
class QListWidget;

class DeskList : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPaddingHPt = 8;
    static constexpr int kPaddingVPt = 6;

    DeskList(const QList<NookSection> &desk, NookSection selection, QWidget *parent = nullptr);

    void setSelection(NookSection section);
    QList<DeskRow *> rows() const { return m_rows; }
    // The list that takes drags and clicks; none under the render flag.
    QListWidget *list() const { return m_list; }
    // What a drag of the row at `row` shows under the pointer: the row as it is drawn.
    QPixmap dragPicture(int row) const;

Q_SIGNALS:
    void selected(NookSection section);
    // Rows at `offsets` were moved to land before the row that was at `destination`.
    void moved(const QList<int> &offsets, int destination);

private:
    void followListSelection();
    // A drop the list did not report as a move of rows.
    void followDrop();

    QList<NookSection> m_desk;
    NookSection m_selection;
    QList<DeskRow *> m_rows;
    QListWidget *m_list = nullptr;
    bool m_moveReported = false;
};
