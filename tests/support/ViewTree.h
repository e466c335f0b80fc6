// The program's view-tree dumps read back: the settings window's tree and the opened panel's
// widgets, each with its rectangle.
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <optional>

// One shown widget of a view-tree dump, placed in the dump's root.
struct TreeNode
{
    QString name;
    QRectF rect;
};

// The lines of a dump ("  Name frame={{x, y}, {w, h}} …", two blanks a level), up to the
// first line that is not one; hidden widgets and what they hold are left out.
inline QList<TreeNode> parseTree(const QString &text)
{
    static const QRegularExpression line(
        QStringLiteral("^( *)(\\S+) frame=\\{\\{([-0-9.e]+), ([-0-9.e]+)\\}, \\{([-0-9.e]+), ([-0-9.e]+)\\}\\}"));
    QList<TreeNode> nodes;
    QList<QPointF> origins;
    int hiddenFrom = -1; // the depth of a hidden widget whose subtree is being skipped
    for (const QString &entry : text.split(QLatin1Char('\n'))) {
        const auto match = line.match(entry);
        if (!match.hasMatch())
            break;
        const int depth = int(match.captured(1).size() / 2);
        if (hiddenFrom >= 0 && depth > hiddenFrom)
            continue;
        hiddenFrom = -1;
        // The root's frame is where the window is on the screen: its contents start at 0, 0.
        const QPointF at = depth > 0 && depth <= origins.size()
            ? origins.at(depth - 1) + QPointF(match.captured(3).toDouble(), match.captured(4).toDouble())
            : QPointF();
        origins.resize(depth + 1);
        origins[depth] = at;
        if (entry.contains(QLatin1String(" HIDDEN"))) {
            hiddenFrom = depth;
            continue;
        }
        nodes << TreeNode {
            match.captured(2), QRectF(at, QSizeF(match.captured(5).toDouble(), match.captured(6).toDouble()))};
    }
    return nodes;
}

inline std::optional<QRectF> nth(const QList<TreeNode> &nodes, const QString &name, int index = 0)
{
    for (const TreeNode &node : nodes) {
        if (node.name == name && index-- == 0)
            return node.rect;
    }
    return std::nullopt;
}

// One widget of the opened panel's view tree, its rectangle on the screen.
using Placed = TreeNode;

// The "views:" part of a view-tree dump ("  Name {{x, y}, {w, h}}", two blanks a level, each
// rectangle in its parent's coordinates), placed on the screen from `origin`.
inline QList<Placed> placeViews(const QString &dump, QPointF origin)
{
    static const QRegularExpression line(
        QStringLiteral("^( *)(\\S+) \\{\\{([-0-9.e]+), ([-0-9.e]+)\\}, \\{([-0-9.e]+), ([-0-9.e]+)\\}\\}$"));
    QList<Placed> placed;
    QList<QPointF> origins {origin};
    bool inViews = false;
    for (const QString &entry : dump.split(QLatin1Char('\n'))) {
        if (entry == QLatin1String("views:")) {
            inViews = true;
            continue;
        }
        if (!inViews)
            continue;
        const auto match = line.match(entry);
        if (!match.hasMatch())
            break;
        const int depth = int(match.captured(1).size() / 2);
        origins.resize(depth + 1);
        const QPointF at = origins.at(depth - 1) + QPointF(match.captured(3).toDouble(), match.captured(4).toDouble());
        origins[depth] = at;
        placed << Placed {
            match.captured(2), QRectF(at, QSizeF(match.captured(5).toDouble(), match.captured(6).toDouble()))};
    }
    return placed;
}
