// The pages of the settings window: identity, sidebar title, caption, symbol, tint, search
// keywords and the sidebar's grouping, plus the search rule every page list uses.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class SettingsPane
{
public:
    // Declaration order is the order of the sidebar's last group and of search results.
    enum Case : quint8 {
        general,
        appearance,
        media,
        calendar,
        huds,
        battery,
        tray,
        widgets,
        snapping,
        presence,
        shortcuts,
        advanced,
        about
    };

    constexpr SettingsPane(Case value)
        : m_case(value)
    {
    }

    constexpr Case value() const { return m_case; }
    constexpr operator Case() const { return m_case; }

    // The case name; pages are named by it everywhere (debug channel, probes).
    QString rawValue() const;
    QString id() const { return rawValue(); }
    // Exact, case-sensitive, untrimmed match of a raw value.
    static std::optional<SettingsPane> fromRawValue(const QString &name);

    QString title() const;
    QString caption() const;
    // A symbol name; the UI kit's symbol table maps it to a glyph.
    QString symbol() const;
    QColor tint() const;
    // Lower-case search words and phrases, in their fixed order.
    const QStringList &keywords() const;

    // The search test: the trimmed, lower-cased query is empty, lies anywhere inside the
    // title, or begins a keyword or one of a keyword's words.
    bool matches(const QString &query) const;
    // The pages that match, in declaration order.
    static QList<SettingsPane> search(const QString &query);

    static const QList<SettingsPane> &allCases();
    // The sidebar's groups; pages in no fixed group follow as one last group.
    static QList<QList<SettingsPane>> groups();

private:
    Case m_case;
};

inline size_t qHash(SettingsPane pane, size_t seed = 0)
{
    return qHash(pane.rawValue(), seed);
}
