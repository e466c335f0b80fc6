// Long lists make their rows a batch at a time: the first batch covers more than the view
// shows, and the next one is made when the view is scrolled near the end of the rows made, so
// opening a list of hundreds costs what a short one does.
#pragma once

#include <QObject>
#include <functional>

class RenderableScrollView;

class RowBatches : public QObject
{
public:
    static constexpr int kBatch = 40;

    // `grown` is called when the limit rose; the list then makes the rows up to it.
    RowBatches(RenderableScrollView &scroll, std::function<void()> grown);

    // How many rows to make.
    int limit() const { return m_limit; }
    // How many rows the list has in all: no batch is added beyond them.
    void setTotal(int total) { m_total = total; }

private:
    void scrolled();

    RenderableScrollView &m_scroll;
    std::function<void()> m_grown;
    int m_limit = kBatch;
    int m_total = 0;
};
