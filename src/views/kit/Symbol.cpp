/*
 * Turns symbol names into icon-font glyphs that are either painted in a colour or returned as a
 * path. Both routes take the same steps: drawnGlyph looks the name up in a constant table and logs
 * a miss, Typeface supplies the icon font at the enlarged size, and baselineFor places the glyph
 * so that its ink is centred in the caller's rectangle. Sharing the font and the placement keeps
 * an outline in register with the painted symbol. The set of names already reported is the only
 * state that changes between calls.
 */
#include "views/kit/Symbol.h"

#include "core/Log.h"
#include "views/kit/Typeface.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <array>

namespace {

// One line of the lookup table. Rows are searched from the top, so when a name stands in two rows
// the upper one decides: "trash" gives 0xe872, although a later row pairs the same name with
// 0xe92e. Moving a row can therefore change what a repeated name draws, while several names may
// freely share one code point.
struct Row
{
    // Plain ASCII, since the lookup compares it as Latin-1. The match is exact and case-sensitive,
    // dots included.
    const char *name; // the interface's symbol name
    const char *material; // the Material icon it is drawn with (for readers of this table)
    // Sixteen bits are enough because the icons used here lie below 0x10000, so one QChar holds a
    // whole glyph and no surrogate pair has to be built. A larger constant in a row would not
    // compile, as the braces forbid narrowing.
    char16_t codePoint;
};

// Code points of Debian's fonts-material-design-icons-iconfont (MaterialIcons-Regular).
constexpr std::array kRows {
    Row {"checkmark.circle.fill", "check_circle", 0xe86c},
    Row {"circle", "radio_button_unchecked", 0xe836},
    Row {"xmark.circle.fill", "cancel", 0xe5c9},
    Row {"info.circle.fill", "info", 0xe88e},
    Row {"exclamationmark.triangle.fill", "warning", 0xe002},
    Row {"gearshape.fill", "settings", 0xe8b8},
    Row {"keyboard", "keyboard", 0xe312},
    Row {"play.fill", "play_arrow", 0xe037},
    Row {"pause.fill", "pause", 0xe034},
    Row {"forward.fill", "skip_next", 0xe044},
    Row {"backward.fill", "skip_previous", 0xe045},
    Row {"bell.fill", "notifications", 0xe7f4},
    Row {"sparkles", "auto_awesome", 0xe65f},
    Row {"xmark", "close", 0xe5cd},
    Row {"chevron.right", "chevron_right", 0xe5cc},
    Row {"lock.fill", "lock", 0xe897},
    Row {"bolt.fill", "bolt", 0xea0b},
    Row {"shuffle", "shuffle", 0xe043},
    Row {"repeat", "repeat", 0xe040},
    Row {"music.note", "music_note", 0xe405},
    Row {"music.mic", "mic", 0xe029},
    Row {"chevron.left", "chevron_left", 0xe5cb},
    Row {"ellipsis", "more_horiz", 0xe5d3},
    Row {"speaker.slash.fill", "volume_off", 0xe04f},
    Row {"speaker.wave.1.fill", "volume_mute", 0xe04e},
    Row {"speaker.wave.2.fill", "volume_down", 0xe04d},
    Row {"speaker.wave.3.fill", "volume_up", 0xe050},
    Row {"tray.and.arrow.down.fill", "move_to_inbox", 0xe168},
    Row {"timer", "timer", 0xe425},
    Row {"battery.0percent", "battery_0_bar", 0xebdc},
    Row {"battery.25percent", "battery_2_bar", 0xebe0},
    Row {"battery.50percent", "battery_4_bar", 0xebe2},
    Row {"battery.75percent", "battery_5_bar", 0xebd4},
    Row {"battery.100percent", "battery_full", 0xe1a4},
    Row {"battery.100percent.bolt", "battery_charging_full", 0xe1a3},
    Row {"lamp.desk.fill", "desk", 0xf8f4},
    Row {"tray.fill", "inbox", 0xe156},
    Row {"tray", "inbox", 0xe156},
    Row {"doc", "insert_drive_file", 0xe24d},
    Row {"square.grid.2x2", "grid_view", 0xe9b0},
    Row {"square.grid.2x2.fill", "grid_view", 0xe9b0},
    Row {"eye.fill", "visibility", 0xe8f4},
    Row {"play.rectangle.fill", "smart_display", 0xf06a},
    Row {"calendar", "calendar_today", 0xe935},
    Row {"calendar.badge.checkmark", "event_available", 0xe614},
    Row {"calendar.badge.exclamationmark", "event_busy", 0xe615},
    Row {"dial.medium.fill", "speed", 0xe9e4},
    Row {"rectangle.split.2x1.fill", "vertical_split", 0xe949},
    Row {"faceid", "face", 0xe87c},
    Row {"keyboard.fill", "keyboard", 0xe312},
    Row {"gearshape.2.fill", "settings_applications", 0xe8b9},
    Row {"web.camera", "videocam", 0xe04b},
    Row {"video.slash.fill", "videocam_off", 0xe04c},
    Row {"checklist", "checklist", 0xe6b1},
    Row {"note.text", "sticky_note_2", 0xf1fc},
    Row {"lasso.sparkles", "highlight_alt", 0xef52},
    Row {"waveform", "graphic_eq", 0xe1b8},
    Row {"sportscourt.fill", "sports_basketball", 0xea26},
    Row {"sportscourt", "sports_basketball", 0xea26},
    Row {"chart.line.uptrend.xyaxis", "show_chart", 0xe6e1},
    Row {"arrow.up.right", "north_east", 0xf1e1},
    Row {"arrow.down.right", "south_east", 0xf1e4},
    Row {"doc.on.clipboard", "content_paste", 0xe14f},
    Row {"pin.fill", "push_pin", 0xf10d},
    Row {"trash", "delete", 0xe872},
    Row {"doc.plaintext", "description", 0xe873},
    Row {"questionmark.circle", "help_outline", 0xe8fd},
    Row {"stop.circle.fill", "stop_circle", 0xef71},
    Row {"arrow.triangle.2.circlepath", "sync", 0xe627},
    Row {"cloud.sun.fill", "wb_cloudy", 0xe42d},
    Row {"dot.radiowaves.left.and.right", "sensors", 0xe51e},
    // Settings window.
    Row {"power", "power_settings_new", 0xe8ac},
    Row {"cursorarrow.rays", "ads_click", 0xe762},
    Row {"hand.tap.fill", "touch_app", 0xe913},
    Row {"hand.draw.fill", "swipe", 0xe9ec},
    Row {"rectangle.topthird.inset.filled", "web_asset", 0xe069},
    Row {"rectangle.split.3x1.fill", "view_week", 0xe8f3},
    Row {"drop.fill", "water_drop", 0xe798},
    Row {"paintpalette.fill", "palette", 0xe40a},
    // Bluetooth devices by kind; the radio switched off.
    Row {"antenna.radiowaves.left.and.right.slash", "bluetooth_disabled", 0xe1a9},
    Row {"airpodsmax", "headphones", 0xf01f},
    Row {"airpodspro", "earbuds", 0xf003},
    Row {"airpods", "earbuds", 0xf003},
    Row {"beats.earphones", "earbuds", 0xf003},
    Row {"beats.headphones", "headphones", 0xf01f},
    Row {"earbuds", "earbuds", 0xf003},
    Row {"headphones", "headphones", 0xf01f},
    Row {"magicmouse.fill", "mouse", 0xe323},
    Row {"computermouse.fill", "mouse", 0xe323},
    Row {"applewatch", "watch", 0xe334},
    Row {"iphone", "smartphone", 0xe32c},
    Row {"ipad", "tablet", 0xe32f},
    Row {"homepod.fill", "speaker", 0xe32d},
    Row {"hifispeaker.fill", "speaker", 0xe32d},
    Row {"appletvremote.gen4.fill", "settings_remote", 0xe8c7},
    Row {"gamecontroller.fill", "sports_esports", 0xea28},
    Row {"laptopcomputer", "laptop", 0xe31e},
    Row {"printer.fill", "print", 0xe8ad},
    // The call peek.
    Row {"person.fill", "person", 0xe7fd},
    Row {"phone.fill", "call", 0xe0b0},
    Row {"phone.down.fill", "call_end", 0xe0b1},
    Row {"video.fill", "videocam", 0xe04b},
    // Permission rows.
    Row {"accessibility", "accessibility", 0xe84e},
    Row {"bell.badge.fill", "notifications", 0xe7f4},
    Row {"camera.fill", "photo_camera", 0xe412},
    Row {"location.fill", "near_me", 0xe569},
    Row {"rectangle.dashed.badge.record", "screen_share", 0xe0e2},
    // Release notes.
    Row {"tray.full.fill", "inbox", 0xe156},
    Row {"powerplug.fill", "power", 0xe63c},
    Row {"rectangle.slash", "web_asset_off", 0xe4f7},
    Row {"hand.raised.fill", "front_hand", 0xe769},
    Row {"record.circle", "radio_button_checked", 0xe837},
    Row {"square.and.arrow.down", "download", 0xf090},
    Row {"square.and.arrow.up", "ios_share", 0xe6b8},
    Row {"plus.circle", "add_circle_outline", 0xe148},
    Row {"checkmark.circle.badge.xmark", "remove_done", 0xe9d3},
    Row {"circle", "radio_button_unchecked", 0xe836},
    Row {"star.fill", "star", 0xe838},
    Row {"star", "star_border", 0xe83a},
    Row {"doc.on.doc", "content_copy", 0xe14d},
    Row {"trash", "delete_outline", 0xe92e},
    // The first-run tour.
    Row {"checkmark", "check", 0xe5ca},
    Row {"arrow.down", "arrow_downward", 0xe5db},
    Row {"hand.point.up.left.fill", "touch_app", 0xe913},
    Row {"doc.fill", "insert_drive_file", 0xe24d},
    Row {"square.dashed", "border_clear", 0xe22b},
    Row {"square.dashed", "check_box_outline_blank", 0xe835},
    Row {"line.3.horizontal", "menu", 0xe5d2},
    Row {"minus.circle.fill", "remove_circle", 0xe15c},
    Row {"minus", "remove", 0xe15b},
    Row {"plus", "add", 0xe145},
    Row {"stop.fill", "stop", 0xe047},
    // Face unlock: the padlock, the enrolment's pose arrows and the setup rows.
    Row {"lock.open.fill", "lock_open", 0xe898},
    Row {"face.smiling", "sentiment_satisfied", 0xe813},
    Row {"arrow.left", "arrow_back", 0xe5c4},
    Row {"arrow.right", "arrow_forward", 0xe5c8},
    Row {"arrow.counterclockwise", "rotate_left", 0xe419},
    Row {"arrow.clockwise", "rotate_right", 0xe41a},
    Row {"video.slash", "videocam_off", 0xe04c},
    Row {"exclamationmark", "priority_high", 0xe645},
    Row {"checkmark", "check", 0xe5ca},
    Row {"key.fill", "vpn_key", 0xe0da},
    Row {"exclamationmark.shield.fill", "gpp_maybe", 0xf014},
    Row {"arrow.up.forward", "north_east", 0xf1e1},
    Row {"cpu", "memory", 0xe322},
    Row {"chevron.down", "expand_more", 0xe5cf},
    Row {"shippingbox.fill", "inventory_2", 0xe1a1},
    Row {"arrow.down.app.fill", "get_app", 0xe884},
    Row {"eye.slash.fill", "visibility_off", 0xe8f5},
    Row {"questionmark.circle.fill", "help", 0xe887},
    Row {"exclamationmark.circle.fill", "error", 0xe000},
    Row {"photo.badge.exclamationmark.fill", "image_not_supported", 0xf116},
    Row {"cube.transparent.fill", "view_in_ar", 0xe9fe},
    // Updates.
    Row {"arrow.down.circle", "arrow_circle_down", 0xf181},
    Row {"arrow.down.circle.fill", "download_for_offline", 0xf000},
    Row {"checkmark.circle", "check_circle_outline", 0xe92d},
    Row {"arrow.clockwise", "refresh", 0xe5d5},
    Row {"doc.richtext", "article", 0xef42},
    Row {"photo", "photo", 0xe410},
    Row {"film", "movie", 0xe02c},
};

// Centres the glyph's ink in `rect`: the icons are square and symmetric by design.
QPointF baselineFor(const QFontMetricsF &metrics, const QString &text, const QRectF &rect)
{
    // The ink box is measured from the text's baseline origin, so its top is normally negative.
    // The metrics must come from the very font that is drawn, or the centring is off.
    const QRectF ink = metrics.tightBoundingRect(text);
    // Shifts the origin by the distance between the two centres. Ink 10 by 10 starting at (1, -11)
    // has its centre at (6, -6); for a rectangle centred on (10, 10) the baseline origin becomes
    // (4, 16), and the ink then covers 5 to 15 both ways.
    return rect.center() - ink.center();
}

// A missing row draws nothing; say so once per name rather than on every paint.
std::optional<char16_t> drawnGlyph(const QString &name)
{
    // The lookup itself stays silent, so callers of glyph() can probe for a name without leaving a
    // log line; only the drawing routes come through here.
    const std::optional<char16_t> code = Symbol::glyph(name);
    static QSet<QString> reported;
    if (!code && !reported.contains(name)) {
        // Remembered for the life of the process and shared by paint and outline, so a view that
        // asks for both on every frame still logs a missing name once. An empty name counts as a
        // missing one too.
        reported.insert(name);
        Log::failure(QStringLiteral("no symbol named \"%1\"; nothing is drawn for it").arg(name));
    }
    return code;
}

} // namespace

namespace Symbol {

// Walks the table from its first row and stops at the first equal name, which is what settles
// repeated names. The cost grows with the table, and a miss compares against every row; this runs
// again for each paint and each outline, as no result is cached.
std::optional<char16_t> glyph(const QString &name)
{
    for (const Row &row : kRows) {
        if (name == QLatin1String(row.name))
            return row.codePoint;
    }
    // An empty name ends here as well, since no row has one.
    return std::nullopt;
}

// Lists the names in table order, one entry per row, so a name with two rows appears twice. A
// caller that needs distinct names has to remove the repeats itself.
QStringList names()
{
    QStringList list;
    for (const Row &row : kRows)
        list << QString::fromLatin1(row.name);
    return list;
}

// Gives both the font size used for the glyph and the side of the widget that SymbolView makes for
// it, so the two grow together: a symbol of 15 points gets a glyph and a square of 18. Changing
// the scale moves layouts as well as drawing.
qreal side(qreal pointSize)
{
    return pointSize * kGlyphScale;
}

// Looks the glyph up before touching the painter, so an unknown name leaves the painter exactly as
// it was. The rectangle only sets the centre: the size comes from pointSize alone, and a glyph
// larger than the rectangle is neither shrunk nor clipped here.
bool paint(QPainter &painter, const QString &name, const QRectF &rect, qreal pointSize, const QColor &color)
{
    const std::optional<char16_t> code = drawnGlyph(name);
    if (!code)
        return false;
    const QString text {QChar(*code)};
    const QFont font = Typeface::symbols(side(pointSize));
    // Font and pen are changed below, and callers may go on drawing with the same painter, so
    // their settings are kept and put back.
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    // Given a point, drawText takes it as the baseline origin, not as the top left corner, which
    // is why the position comes from baselineFor.
    painter.drawText(baselineFor(QFontMetricsF(font), text, rect), text);
    painter.restore();
    return true;
}

// Follows paint step for step but collects the glyph's contours instead of drawing them, so the
// painter's colour plays no part. For the same name, rectangle and size, the path lies where paint
// puts the glyph; a change to the font or placement in one must be made in the other.
QPainterPath outline(const QString &name, const QRectF &rect, qreal pointSize)
{
    QPainterPath path;
    const std::optional<char16_t> code = drawnGlyph(name);
    // The path is still empty at this point, so a caller can fill or stroke the result without a
    // check of its own.
    if (!code)
        return path;
    const QString text {QChar(*code)};
    const QFont font = Typeface::symbols(side(pointSize));
    // Like drawText, addText expects the baseline origin, so the same point serves both.
    path.addText(baselineFor(QFontMetricsF(font), text, rect), font, text);
    return path;
}

} // namespace Symbol
