// A text recognizer for tests: answers with the text (or failure) the test set, on a later turn,
// or never when the test made it `stuck`, and keeps the pictures it was given.
#pragma once

#include "platform/TextRecognizer.h"

#include <QList>
#include <QPointer>

class FakeTextRecognizer final : public TextRecognizer
{
public:
    void recognize(const QImage &image, QObject *context, Callback done) override
    {
        pictures << image;
        if (stuck)
            return;
        const Outcome outcome = failure.isEmpty() ? Outcome::success(text) : Outcome::failure(failure);
        QMetaObject::invokeMethod(
            context, [done, outcome] { done(outcome); }, Qt::QueuedConnection);
    }

    QString text;
    QString failure;
    bool stuck = false;
    QList<QImage> pictures;
};
