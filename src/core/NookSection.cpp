/*
 * Holds the widget catalogue as one constant table and answers each property of a section by
 * looking up its row. The enum value is the row index, so the table and NookSection::Case must
 * keep the same order and length. Stored names come in through fromRawValue(), and arrangement()
 * builds on it to turn a saved list into a shown order. The lists of all and of offered sections
 * are derived from the table once and then shared by reference.
 */
#include "core/NookSection.h"

#include "core/SystemColours.h"

#include <array>

namespace {

// The rows of kRows are filled by position, so reordering these fields means reordering every row;
// swapping two of the int fields would still compile.
struct Row
{
    const char *rawValue;
    const char *title;
    const char *symbol;
    QRgb tint;
    int defaultCells;
    int minimumCells;
    int maximumCells;
};

// Tints: the standard named colours (pink, red, indigo, ...) and two fixed sRGB blues.
constexpr std::array<Row, 14> kRows {{
    {"music", "Media Player", "music.note", SystemColour::pink, 8, 3, 10},
    {"calendar", "Calendar", "calendar", SystemColour::red, 7, 4, 12},
    {"shortcuts", "Shortcuts", "sparkles", SystemColour::indigo, 4, 3, 10},
    {"mirror", "Mirror", "web.camera", SystemColour::teal, 3, 2, 5},
    {"todo", "To-dos", "checklist", SystemColour::blue, 5, 3, 10},
    {"notes", "Notes", "note.text", qRgb(255, 204, 0), 4, 3, 10},
    {"timer", "Timer", "timer", SystemColour::orange, 4, 3, 10},
    {"ai", "AI", "lasso.sparkles", SystemColour::purple, 6, 3, 10},
    {"meeting", "Meetings", "waveform", SystemColour::green, 6, 4, 12},
    {"sports", "Sports", "sportscourt.fill", SystemColour::cyan, 6, 4, 12},
    {"stocks", "Stocks", "chart.line.uptrend.xyaxis", qRgb(0, 199, 190), 6, 4, 12},
    {"clipboard", "Clipboard", "doc.on.clipboard", SystemColour::gray, 4, 3, 10},
    // sRGB (0.36, 0.69, 0.96) and (0.2, 0.47, 0.98), to the nearest 8-bit step
    {"weather", "Weather", "cloud.sun.fill", qRgb(92, 176, 245), 4, 3, 10},
    {"bluetooth", "Bluetooth", "dot.radiowaves.left.and.right", qRgb(51, 120, 250), 5, 3, 10},
}};

const Row &row(NookSection section)
{
    // Unchecked index: a Case without a row would read past the table, and a row inserted out of
    // step would give the later sections their neighbour's name and widths.
    return kRows[section.value()];
}

} // namespace

QString NookSection::rawValue() const
{
    return QString::fromLatin1(row(*this).rawValue);
}

std::optional<NookSection> NookSection::fromRawValue(const QString &name)
{
    // An unknown name yields nullopt instead of a default, which lets arrangement() skip it.
    for (NookSection section : allCases()) {
        if (name == QLatin1String(row(section).rawValue))
            return section;
    }
    return std::nullopt;
}

QString NookSection::title() const
{
    return QString::fromUtf8(row(*this).title);
}

QString NookSection::symbol() const
{
    return QString::fromLatin1(row(*this).symbol);
}

QColor NookSection::tint() const
{
    return QColor::fromRgb(row(*this).tint);
}

int NookSection::defaultCells() const
{
    return row(*this).defaultCells;
}

int NookSection::minimumCells() const
{
    return row(*this).minimumCells;
}

int NookSection::maximumCells() const
{
    return row(*this).maximumCells;
}

const QList<NookSection> &NookSection::allCases()
{
    static const QList<NookSection> all = [] {
        QList<NookSection> list;
        // Casts each index back to a Case, so the list follows the table and needs no upkeep when
        // a section is added to both enum and table.
        for (size_t i = 0; i < kRows.size(); ++i)
            list << NookSection(Case(i));
        return list;
    }();
    return all;
}

bool NookSection::isOffered() const
{
    // The single place that withholds a section: offered() and arrangement() both filter through
    // it, while allCases() and fromRawValue() still know the withheld ones.
    return m_case != ai && m_case != meeting;
}

const QList<NookSection> &NookSection::offered()
{
    static const QList<NookSection> list = [] {
        QList<NookSection> result;
        for (NookSection section : allCases()) {
            if (section.isOffered())
                result << section;
        }
        return result;
    }();
    return list;
}

// For notes, ai, bogus, notes the unknown name is skipped, ai is recognised but filtered out,
// notes stays twice, and the other eleven offered sections follow, thirteen entries in all. An
// empty list gives the catalogue order.
QList<NookSection> NookSection::arrangement(const QStringList &names)
{
    QList<NookSection> known;
    for (const QString &name : names) {
        if (const auto section = fromRawValue(name))
            known << *section;
    }
    QList<NookSection> result;
    for (NookSection section : known) {
        if (section.isOffered())
            result << section;
    }
    for (NookSection section : offered()) {
        if (!known.contains(section))
            result << section;
    }
    return result;
}
