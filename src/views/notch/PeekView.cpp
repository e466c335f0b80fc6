#include "views/notch/PeekView.h"

#include "model/NotchViewModel.h"
#include "services/CallController.h"
#include "views/notch/NotchContent.h"
#include "views/notch/NotchViewing.h"
#include "views/notch/UpdatablePeek.h"

#include <cmath>

PeekView::PeekView(NotchViewModel &vm, SnapPickerSpace pickerSpace, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_pickerSpace(std::move(pickerSpace))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_shown = vm.activity();
    m_shownCall = CallController::shared().incoming();
    m_content = makeContent();
    if (m_content)
        m_content->setParent(this);
    NotchViewing::observe(vm, this, [this] { refresh(); });
}

QSize PeekView::sizeHint() const
{
    const QSizeF size = m_vm.contentSize(NotchStatus::peek);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

QWidget *PeekView::makeContent() const
{
    switch (m_shown.kind) {
    case LiveActivity::Kind::none:
        return nullptr;
    case LiveActivity::Kind::windowSnap:
        return new SnapPickerPeek(m_vm, m_pickerSpace);
    case LiveActivity::Kind::call:
        // The call that rings now, never the previous caller.
        return m_shownCall ? NotchContent::makePeek(m_vm, m_shown) : nullptr;
    default:
        return NotchContent::makePeek(m_vm, m_shown);
    }
}

void PeekView::refresh()
{
    // A call peek shows the call that rings now: another call that takes its place gets a
    // peek of its own.
    const std::optional<IncomingCall> call = CallController::shared().incoming();
    const LiveActivity activity = m_vm.activity();
    const bool sameCall = activity.kind != LiveActivity::Kind::call || call == m_shownCall;
    if (activity == m_shown && sameCall)
        return;
    // A new payload of the same activity goes to the view on show, where the peek takes it.
    auto *updatable = dynamic_cast<UpdatablePeek *>(m_content.data());
    if (updatable && activity.kind == m_shown.kind && sameCall) {
        m_shown = activity;
        updatable->showActivity(activity);
        return;
    }
    m_shown = activity;
    m_shownCall = call;
    delete m_content.data();
    m_content = makeContent();
    if (m_content) {
        m_content->setParent(this);
        m_content->setGeometry(rect());
        m_content->show();
    }
}

void PeekView::resizeEvent(QResizeEvent *)
{
    if (m_content)
        m_content->setGeometry(rect());
}
