// One web page found for a circle search: shown as a numbered source and quoted in the prompt.
#pragma once

#include <QString>
#include <QUrl>

struct WebResult
{
    QString title;
    QString snippet;
    QUrl url;

    // The address's absolute text; two results with the same text are one page.
    QString id() const { return url.toString(QUrl::FullyEncoded); }
    bool operator==(const WebResult &) const = default;
};
