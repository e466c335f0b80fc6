// One file kept in the tray: a fresh id per run, the stored copy and its thumbnail once made.
#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <memory>

struct TrayItem
{
    QUuid id;
    QUrl url;
    // Shared so that equality can be the picture's identity: a thumbnail arriving changes the item.
    std::shared_ptr<const QImage> thumbnail;

    QString fileName() const { return url.fileName(); }
    // The chip's label: names with a stem of 17 or more characters keep the first 9 and the
    // last 5, joined by an ellipsis, then the extension (grapheme clusters).
    QString shortName() const;

    bool operator==(const TrayItem &other) const { return id == other.id && thumbnail == other.thumbnail; }
};
