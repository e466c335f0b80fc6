// A share service that takes everything (or nothing) and records what it was sent.
#pragma once

#include "platform/ShareService.h"

class FakeShareService final : public ShareService
{
public:
    bool canSend(const QList<QUrl> &) const override { return available; }
    void send(const QList<QUrl> &files) override { sent << files; }

    bool available = true;
    QList<QList<QUrl>> sent;
};
