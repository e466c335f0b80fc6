// Pointer over Qt and X11: Qt knows the position; the buttons come from XQueryPointer,
// since Qt only reports buttons for events delivered to its own windows.
#include "platform/Pointer.h"

#include "platform/X11Connection.h"

#include <QCursor>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

class PointerX11 final : public Pointer
{
public:
    QPointF position() override { return QCursor::pos(); }

    bool anyButtonDown() override
    {
        if (!m_x.ensure())
            return false;
        xcb_query_pointer_reply_t *reply
            = xcb_query_pointer_reply(m_x.get(), xcb_query_pointer(m_x.get(), m_x.root()), nullptr);
        if (!reply)
            return false;
        constexpr quint16 kButtons
            = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
        const bool down = (reply->mask & kButtons) != 0;
        std::free(reply);
        return down;
    }

private:
    X11Connection m_x;
};

} // namespace

std::unique_ptr<Pointer> Pointer::createSystem()
{
    return std::make_unique<PointerX11>();
}
