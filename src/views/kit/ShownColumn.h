// A column of rows inside a scroll view that makes row widgets only for the part its parent
// (the scroll view's viewport) shows: it places its rows again when it is scrolled or either of
// them is resized.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <algorithm>

class ShownColumn : public QWidget
{
    Q_OBJECT

protected:
    explicit ShownColumn(QWidget *parent = nullptr);

    // Makes, keeps or drops the rows for what is shown now.
    virtual void placeRows() = 0;
    // What of this widget its parent shows, in its own coordinates.
    QRect shownBand() const;
    // The parent watched for its size (the viewport), if any.
    QWidget *watchedParent() const { return m_watched; }
    // The rows made, keyed by their item's index, in the items' order.
    template<typename Row> static QList<Row *> inOrder(const QHash<qsizetype, Row *> &made)
    {
        QList<qsizetype> indexes = made.keys();
        std::sort(indexes.begin(), indexes.end());
        QList<Row *> rows;
        rows.reserve(indexes.size());
        for (qsizetype index : std::as_const(indexes))
            rows << made.value(index);
        return rows;
    }

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchParent();

    QPointer<QWidget> m_watched;
};
