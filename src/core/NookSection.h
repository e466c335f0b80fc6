// The catalogue of widgets the opened panel (the Nook) can show side by side, with their
// presentation, default widths and the rule that turns a stored order into a shown one.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class NookSection
{
public:
    // Declaration order is the catalogue order (and the factory widget order).
    enum Case : quint8 {
        music,
        calendar,
        shortcuts,
        mirror,
        todo,
        notes,
        timer,
        ai,
        meeting,
        sports,
        stocks,
        clipboard,
        weather,
        bluetooth
    };

    constexpr NookSection(Case value)
        : m_case(value)
    {
    }

    constexpr Case value() const { return m_case; }
    constexpr operator Case() const { return m_case; }

    // The raw value: the name used in `widgetOrder` and as key of `widgetCells`.
    QString rawValue() const;
    QString id() const { return rawValue(); }
    // Exact, case-sensitive match of a raw value.
    static std::optional<NookSection> fromRawValue(const QString &name);

    QString title() const;
    // A symbol name; the UI kit's symbol table maps it to a glyph.
    QString symbol() const;
    QColor tint() const;

    // Width in cells while `widgetCells` has no entry, and the range setCells clamps to.
    int defaultCells() const;
    int minimumCells() const;
    int maximumCells() const;

    // The fourteen cases in declaration order.
    static const QList<NookSection> &allCases();
    // What a user can add: every case except ai and meeting.
    static const QList<NookSection> &offered();
    bool isOffered() const;

    // The shown order for a stored list of raw values: the offered sections it names, in its
    // order (duplicates kept), then the offered sections it does not name, in catalogue order.
    static QList<NookSection> arrangement(const QStringList &names);

private:
    Case m_case;
};

inline size_t qHash(NookSection section, size_t seed = 0)
{
    return qHash(int(section.value()), seed);
}
