// A peek's content: the view of the live activity the view model holds, built afresh when
// the activity changes; a new payload of the same activity goes to the view on show when it
// can take it (UpdatablePeek), so its symbol animates in place. The window-snap picker is
// this area's own; the other peeks belong to the areas whose events they announce and come
// from their registrations.
#pragma once

#include "core/NotchTypes.h"
#include "platform/CallService.h"
#include "views/notch/SnapPickerPeek.h"

#include <QPointer>
#include <QWidget>

class NotchViewModel;

class PeekView : public QWidget
{
    Q_OBJECT

public:
    // `pickerSpace` is where the window-snap picker reports its cells.
    explicit PeekView(NotchViewModel &vm, SnapPickerSpace pickerSpace = {}, QWidget *parent = nullptr);

    // What shows now; nullptr for an empty peek.
    QWidget *content() const { return m_content; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    QWidget *makeContent() const;

    NotchViewModel &m_vm;
    SnapPickerSpace m_pickerSpace;
    QPointer<QWidget> m_content;
    LiveActivity m_shown;
    std::optional<IncomingCall> m_shownCall;
};
