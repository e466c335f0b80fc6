// A camera the test drives: it answers open() and access() as told, counts opens and closes,
// and hands over the frames the test pushes.
#pragma once

#include "platform/FrameSource.h"

class FakeFrameSource final : public FrameSource
{
public:
    void setOpenResult(OpenResult result) { m_result = std::move(result); }
    void setAccess(PermissionStatus access) { m_access = std::move(access); }

    OpenResult open(FrameHandler handler) override
    {
        ++m_opens;
        if (!m_result.ok())
            return m_result;
        m_handler = std::move(handler);
        m_open = true;
        return {};
    }
    void close() override
    {
        ++m_closes;
        m_open = false;
        m_handler = nullptr;
    }
    bool isOpen() const override { return m_open; }
    PermissionStatus access() override { return m_access; }

    // Delivers a frame on the calling thread, as a source's thread would; nothing while closed.
    void push(const QImage &image, qint64 capturedMs = 0)
    {
        if (m_handler)
            m_handler(Frame {image, capturedMs});
    }

    int opens() const { return m_opens; }
    int closes() const { return m_closes; }

private:
    OpenResult m_result;
    PermissionStatus m_access = PermissionStatus::granted();
    FrameHandler m_handler;
    bool m_open = false;
    int m_opens = 0;
    int m_closes = 0;
};
