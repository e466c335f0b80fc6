/*
 * Shows the progress, answer or failure of a circle search in a card under the notch. The shared
 * controller owns the state: its signals reach refresh(), which swaps the query text in place or
 * has rebuildMiddle() build new widgets for the current state. The header and card are painted,
 * while the toolbar buttons and the middle are child widgets placed by layoutParts(); both work
 * from cardRect(), headerRect() and toolbarRect(). Clicks call the controller or the settings, and
 * the view changes when their signals come back.
 */
#include "views/circlesearch/CircleSearchPanel.h"

#include "core/RenderMode.h"
#include "model/NotchViewModel.h"
#include "services/CircleSearchModel.h"
#include "services/Permission.h"
#include "services/PermissionCenter.h"
#include "services/Settings.h"
#include "services/WebSearch.h"
#include "views/kit/ContinuousShape.h"
#include "views/kit/Ink.h"
#include "views/kit/KitLabel.h"
#include "views/kit/NookMenu.h"
#include "views/kit/PlainPressStyle.h"
#include "views/kit/RenderableScrollView.h"
#include "views/kit/ScaleAbout.h"
#include "views/kit/Spinner.h"
#include "views/kit/StyledButton.h"
#include "views/kit/SurfaceButtonStyle.h"
#include "views/kit/Symbol.h"
#include "views/kit/Typeface.h"
#include "views/notch/NotchContent.h"

#include <QAction>
#include <QBoxLayout>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

using State = CircleSearchController::State;
using Kind = State::Kind;
using Recovery = CircleSearchController::Recovery;

constexpr qreal kBackSidePt = 26;
constexpr qreal kStatusPt = 13;
constexpr qreal kStatusSpacingPt = 8;
constexpr qreal kStatusPaddingPt = 24;
constexpr qreal kQueryPt = 12;
constexpr qreal kAnswerHeadingPt = 14.5;
constexpr qreal kBodyPt = 13;
constexpr qreal kSourcesHeadingPt = 12.5;
constexpr qreal kChipTitlePt = 12;
constexpr qreal kChipHostPt = 10.5;
constexpr qreal kBadgePt = 14;
constexpr qreal kChipRadiusPt = 8;
constexpr qreal kChipPaddingHPt = 9;
constexpr qreal kChipPaddingVPt = 7;
// The alpha of the white laid over a chip at full hover.
constexpr qreal kChipHoverBrightness = 0.07;
constexpr qreal kChipPressedScale = 0.98;

// The panel's palette; fixed greys while the glass look is off (always, on Linux).
namespace Palette {
QColor primary()
{
    return Ink::primary();
}
QColor secondary()
{
    return Ink::glass ? Ink::primary(0.55) : Ink::secondary();
}
QColor tertiary()
{
    return Ink::glass ? Ink::primary(0.3) : Ink::faint();
}
QColor surface()
{
    return Ink::glass ? Ink::primary(0.08) : QColor::fromRgbF(0.13, 0.13, 0.13);
}
QColor cardEdge()
{
    // Transparent under glass, so stroking the card's edge then leaves no line.
    return Ink::glass ? QColor(Qt::transparent) : QColor::fromRgbF(1, 1, 1, 0.07);
}
QColor wideButton()
{
    return Ink::glass ? Ink::primary(0.13) : QColor::fromRgbF(0.18, 0.18, 0.18);
}
QColor backDisc()
{
    return Ink::glass ? Ink::primary(0.1) : QColor::fromRgbF(1, 1, 1, 0.11);
}
} // namespace Palette

// A one-line label cut at the end when too long.
class ElidedLabel : public QLabel
{
public:
    ElidedLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
        : QLabel(parent)
        , m_full(text)
    {
        // The text may hold characters that look like markup; they are shown as they are.
        setTextFormat(Qt::PlainText);
        setFont(font);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, color);
        setPalette(palette);
        // With the Ignored policy below, this lets the layout give any width: a long text is cut
        // and doesn't push the column wider.
        setMinimumWidth(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The height comes from the font alone, so changing the text never moves what is around
        // it.
        setFixedHeight(int(std::ceil(QFontMetricsF(font).height())));
        elide();
    }
    void setFullText(const QString &text)
    {
        m_full = text;
        elide();
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // Cuts from m_full each time, not from the text on show, so a label that grows gets its
    // missing words back. The width is kept at 1 or more.
    void elide() { setText(QFontMetricsF(font()).elidedText(m_full, Qt::ElideRight, std::max(1, width()))); }
    QString m_full;
};

// A toolbar button: symbol and title on a capsule across the width it is given.
class WideButtonStyle : public PlainPressStyle
{
public:
    // The opacity is set before the base style paints, so the capsule, symbol and title of a
    // disabled button fade together.
    void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &state) override
    {
        painter.save();
        if (!state.enabled)
            painter.setOpacity(0.4);
        PlainPressStyle::paint(painter, rect, label, state);
        painter.restore();
    }
};

// A drawn label is painted at its own size, centred: stretch it to the button's width.
void fitLabel(StyledButton *button, QSizeF size)
{
    // Returning early when the size already fits avoids setting the label again on every resize or
    // layout pass.
    ButtonLabel label = button->label();
    if (label.drawSize == size)
        return;
    label.drawSize = size;
    button->setLabel(label);
}

// A source chip as wide as the column that holds it.
class ChipButton : public StyledButton
{
public:
    using StyledButton::StyledButton;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // Only the width follows the button: a label of 120 by 43 in a chip 300 wide becomes 300
        // by 43.
        StyledButton::resizeEvent(event);
        fitLabel(this, QSizeF(width(), label().drawSize.height()));
    }
};

// Builds a toolbar button that paints its whole face itself. The width of 60 is only a start:
// layoutParts() stretches the label to the button's real width.
StyledButton *wideButton(const QString &title, const QString &symbol, QWidget *parent)
{
    ButtonLabel label;
    label.text = title;
    label.symbol = symbol;
    label.drawSize = QSizeF(60, CircleSearchPanel::kWideButtonHeightPt);
    label.draw = [title, symbol](QPainter &painter, const QRectF &rect) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(ContinuousShape::capsule(rect), Palette::wideButton());
        const QFont font = Typeface::text(12.5, QFont::DemiBold);
        const qreal symbolSide = Symbol::side(12);
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(title);
        // Symbol, gap of 7 and title are centred as one block: 14 + 7 + 59 = 80, so around a
        // centre of 100 the symbol starts at 60 and the title at 81.
        const qreal total = symbolSide + 7 + textWidth;
        const qreal left = rect.center().x() - total / 2;
        Symbol::paint(painter, symbol, QRectF(left, rect.center().y() - symbolSide / 2, symbolSide, symbolSide), 12,
            Palette::primary());
        painter.setFont(font);
        painter.setPen(Palette::primary());
        painter.drawText(QRectF(left + symbolSide + 7, rect.top(), textWidth + 2, rect.height()),
            Qt::AlignLeft | Qt::AlignVCenter, title);
        painter.restore();
    };
    auto *button = new StyledButton(label, std::make_unique<WideButtonStyle>(), parent);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The face is drawn by a function, so the name is given to assistive tools outright.
    button->setAccessibleName(title);
    return button;
}

// A source chip: brightens under the pointer and shrinks a little when pressed.
class SourceChipStyle : public ButtonStyle
{
public:
    // Each animation frame asks for a repaint; paint() reads the two values as they stand then.
    SourceChipStyle()
    {
        m_hover.setOnFrame([this] { requestUpdate(); });
        m_scale.setOnFrame([this] { requestUpdate(); });
    }
    QSizeF sizeFor(const ButtonLabel &label) const override { return label.drawSize; }
    void paint(QPainter &painter, const QRectF &rect, const ButtonLabel &label, const ButtonState &) override
    {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // Set before anything is drawn, so the surface, label and hover light shrink together
        // about the centre.
        scaleAbout(painter, rect.center(), m_scale.value());
        const QPainterPath shape = ContinuousShape::roundedRect(rect, kChipRadiusPt);
        painter.fillPath(shape, Palette::surface());
        label.draw(painter, rect);
        // Laid over the label, so the text brightens too. Half way through the fade the white has
        // an alpha of 0.035.
        if (m_hover.value() > 0)
            painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, kChipHoverBrightness * m_hover.value()));
        painter.restore();
    }
    // The cut-off corners don't react. The shape tested is the unscaled one, so the target doesn't
    // shrink under the pointer while pressed.
    bool hitTest(const QRectF &rect, QPointF point) const override
    {
        return ContinuousShape::roundedRect(rect, kChipRadiusPt).contains(point);
    }
    void hoveringChanged(bool hovering) override { m_hover.easeTo(hovering ? 1 : 0, Animator::easeOut(), 130); }
    void pressedChanged(bool pressed) override { m_scale.springTo(pressed ? kChipPressedScale : 1, Spring {0.2, 0.7}); }

private:
    Animator m_hover {0};
    Animator m_scale {1};
};

} // namespace

// The controller is shared and not owned, so the panel may open in the middle of a search;
// refresh() at the end picks up whatever state it is in. It has to come last, since it uses m_copy
// and, through layoutParts(), the other buttons.
CircleSearchPanel::CircleSearchPanel(NotchViewModel &vm, qreal inset, qreal cardRadius, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_search(CircleSearchController::shared())
    , m_inset(inset)
    , m_cardRadius(cardRadius)
{
    setAttribute(Qt::WA_TranslucentBackground);

    ButtonLabel back;
    back.symbol = QStringLiteral("chevron.left");
    back.drawSize = QSizeF(kBackSidePt, kBackSidePt);
    back.draw = [](QPainter &painter, const QRectF &rect) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::backDisc());
        painter.drawEllipse(rect);
        painter.restore();
        Symbol::paint(painter, QStringLiteral("chevron.left"), rect, 12, Palette::secondary());
    };
    m_back = new StyledButton(back, std::make_unique<PlainPressStyle>(), this);
    m_back->setToolTip(QStringLiteral("Back"));
    m_back->setAccessibleName(QStringLiteral("Back"));
    // Nothing is closed here: the controller is told to cancel, and what follows is up to it.
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_search.cancel(); });

    m_copy = wideButton(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), this);
    connect(m_copy, &QAbstractButton::clicked, this, [this] { m_search.copyResult(); });
    m_newCapture = wideButton(QStringLiteral("New Capture"), QStringLiteral("sparkles"), this);
    connect(m_newCapture, &QAbstractButton::clicked, this, [this] { m_search.begin(); });

    ButtonLabel model;
    model.symbol = QStringLiteral("cpu");
    // The model's name is read from the settings at each paint, so the label needs no rebuilding
    // when another is chosen. The fonts, symbol sizes and gaps must match the width worked out in
    // layoutParts().
    model.draw = [this](QPainter &painter, const QRectF &rect) {
        const QString text = modelLabel(m_vm.settings().circleSearchModel());
        const QFont font = Typeface::text(12, QFont::Medium);
        const qreal cpu = Symbol::side(11), chevron = Symbol::side(9);
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
        // Packed against the right edge: with a symbol of 13, text of 60, a chevron of 11 and two
        // gaps of 5, the block is 94 wide and starts at 206 when the edge is at 300.
        qreal x = rect.right() - (cpu + 5 + textWidth + 5 + chevron);
        const qreal midY = rect.center().y();
        Symbol::paint(painter, QStringLiteral("cpu"), QRectF(x, midY - cpu / 2, cpu, cpu), 11, Palette::secondary());
        x += cpu + 5;
        painter.setFont(font);
        painter.setPen(Palette::secondary());
        painter.drawText(QRectF(x, rect.top(), textWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += textWidth + 5;
        Symbol::paint(painter, QStringLiteral("chevron.down"), QRectF(x, midY - chevron / 2, chevron, chevron), 9,
            Palette::secondary());
    };
    m_model = new StyledButton(model, std::make_unique<PlainPressStyle>(), this);
    // In render mode the button is drawn but opens no menu.
    if (!RenderMode::isActive) {
        connect(m_model, &QAbstractButton::clicked, this, [this] {
            QMenu *menu = NookMenu::make(this);
            for (CircleSearchModel choice : CircleSearchModels::all()) {
                const QString raw = CircleSearchModels::rawValue(choice);
                QAction *action = menu->addAction(CircleSearchModels::title(choice));
                // Stores the raw value, not the title; modelLabel() turns it back into a title.
                // The panel itself updates through the changed signal below.
                connect(action, &QAction::triggered, this, [this, raw] { m_vm.settings().setCircleSearchModel(raw); });
            }
            NookMenu::popUp(menu, m_model->mapToGlobal(QPoint(0, m_model->height())));
        });
    }
    // Names differ in width, so the toolbar is shared out again.
    connect(&m_vm.settings(), &Settings::changed, this, [this](Settings::Option option) {
        if (option == Settings::Option::circleSearchModel)
            layoutParts();
    });
    connect(&m_search, &CircleSearchController::stateChanged, this, [this] { refresh(); });
    // The preview is painted and has no widget, so a repaint is enough.
    connect(&m_search, &CircleSearchController::previewImageChanged, this, [this] { update(); });
    refresh();
}

// idle and capturing give the same phase because they show the same prompt. refresh() compares
// these names to tell a new phase from a change within one.
QString CircleSearchPanel::phaseOf(const State &state)
{
    switch (state.kind) {
    case Kind::idle:
    case Kind::capturing:
        return QStringLiteral("capturing");
    case Kind::reading:
        return QStringLiteral("reading");
    case Kind::searching:
        return QStringLiteral("searching");
    case Kind::thinking:
        return QStringLiteral("thinking");
    case Kind::result:
        return QStringLiteral("result");
    case Kind::failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// An address with no host falls back to its full encoded text, so the chip's second line isn't
// left blank.
QString CircleSearchPanel::hostText(const QUrl &url)
{
    QString host = url.host().isEmpty() ? url.toString(QUrl::FullyEncoded) : url.host();
    return host.replace(QLatin1String("www."), QString());
}

// A stored value that matches no known model shows as "Model" and is left as stored.
QString CircleSearchPanel::modelLabel(const QString &stored)
{
    const std::optional<CircleSearchModel> model = CircleSearchModels::fromRawValue(stored);
    return model ? CircleSearchModels::title(*model) : QStringLiteral("Model");
}

// failureView() uses the result for both the button's label and its click, so the two can't
// disagree.
CircleSearchController::Recovery CircleSearchPanel::offered(Recovery recovery)
{
    // A grant this system has no page for would open nothing under a line that says reading
    // the screen is not available here: the one way out left is another try.
    if (recovery == Recovery::grantScreenRecording && !permissionInfo(Permission::ScreenRecording).settingsPage)
        return Recovery::tryAgain;
    return recovery;
}

// Two recoveries share a label, but recover() takes them to different pages, so tell them apart by
// the value and not by the text.
QString CircleSearchPanel::recoveryLabel(Recovery recovery)
{
    switch (recovery) {
    case Recovery::grantScreenRecording:
        return QStringLiteral("Open Settings");
    case Recovery::openSettings:
        return QStringLiteral("Open Settings");
    case Recovery::tryAgain:
        return QStringLiteral("Try Again");
    }
    return {};
}

// Null in every phase but failed, since rebuildMiddle() clears it and failureView() alone sets it.
StyledButton *CircleSearchPanel::recoveryButton() const
{
    return m_recovery.data();
}

// statusLine() records its label in the other phases too, so the recovery button is what tells
// that the text is a failure.
QLabel *CircleSearchPanel::failureText() const
{
    return m_recovery ? m_failureText.data() : nullptr;
}

// Only a result has a title of its own; the other states show the controller's untitled text.
QString CircleSearchPanel::title() const
{
    const State &state = m_search.state();
    return state.kind == Kind::result ? state.title : QString::fromUtf8(CircleSearchController::kUntitled);
}

// Compares the controller's state with the one last shown and does the least that brings the view
// up to date. On the first call m_phase matches no phase yet, so the middle gets built.
void CircleSearchPanel::refresh()
{
    const State &state = m_search.state();
    // There is an answer to copy only in the result state.
    m_copy->setEnabled(state.kind == Kind::result);
    const QString phase = phaseOf(state);
    // Keeping the widgets keeps the spinner running while the query changes. The cast below holds
    // because rebuildMiddle() puts nothing but an ElidedLabel in m_query.
    if (phase == m_phase && state.kind == Kind::searching && m_query) {
        // A new query replaces the text in place.
        static_cast<ElidedLabel *>(m_query.data())->setFullText(state.query);
    } else if (phase != m_phase || state != m_shown) {
        // Also reached within one phase when the state differs, as when one result follows
        // another.
        m_phase = phase;
        rebuildMiddle();
    }
    // Stored after the comparison above, which needs the previous state.
    m_shown = state;
    update();
}

// Builds one centred message, with a spinner before it if asked. The searching, failed and plain
// waiting views all use it.
QWidget *CircleSearchPanel::statusLine(const QString &text, bool spinning, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(int(kStatusPaddingPt), 0, int(kStatusPaddingPt), 0);
    row->setSpacing(int(kStatusSpacingPt));
    row->addStretch(1);
    // Render mode leaves out the moving part, so a still picture doesn't depend on the moment it
    // is taken.
    if (spinning && !RenderMode::isActive) {
        auto *spinner = new Spinner(Palette::tertiary(), line);
        spinner->setFixedSize(16, 16);
        row->addWidget(spinner, 0, Qt::AlignVCenter);
    }
    auto *label = new KitLabel(text, Typeface::text(kStatusPt), Palette::tertiary(), KitLabel::Wrap::Yes, line);
    label->setAlignment(Qt::AlignCenter);
    // Its height follows the width it gets, so a message of several lines shows whole.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    row->addWidget(label, 1);
    row->addStretch(1);
    // rebuildMiddle() clears the pointer first, so this keeps the first message label of each
    // build; recover() may later put an answer into it.
    if (!m_failureText)
        m_failureText = label;
    return line;
}

// Replaces everything between header and toolbar with widgets for the current state. The old
// pointers are cleared before the new view is built, because the builders called below fill them
// in again.
void CircleSearchPanel::rebuildMiddle()
{
    if (m_middle) {
        // Hidden at once but deleted later: if a click on a button inside it led here, that button
        // has to outlive its own signal.
        m_middle->hide();
        m_middle->deleteLater();
    }
    m_recovery = nullptr;
    m_query = nullptr;
    m_failureText = nullptr;
    // The chips belong to the old middle and go with it, so the list must not keep them.
    m_chips.clear();
    const State &state = m_search.state();
    QWidget *middle = nullptr;
    switch (state.kind) {
    case Kind::idle:
    case Kind::capturing:
        middle = statusLine(QStringLiteral("Draw a circle around what you want explained…"), false, this);
        break;
    case Kind::reading:
        middle = statusLine(QStringLiteral("Reading what you circled…"), true, this);
        break;
    case Kind::thinking:
        middle = statusLine(QStringLiteral("Thinking…"), true, this);
        break;
    case Kind::searching: {
        middle = new QWidget(this);
        auto *column = new QVBoxLayout(middle);
        column->setContentsMargins(int(kToolbarPaddingPt), 0, int(kToolbarPaddingPt), 0);
        column->setSpacing(7);
        column->addStretch(1);
        // Centred in the card, as every other status line is, the query under it.
        QWidget *status = statusLine(QStringLiteral("Searching the web…"), true, middle);
        // The column around it already has side padding; the line's own would be added to it.
        status->layout()->setContentsMargins(0, 0, 0, 0);
        column->addWidget(status);
        auto *query = new ElidedLabel(state.query, Typeface::monospaced(kQueryPt), Palette::tertiary(), middle);
        query->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        m_query = query;
        column->addWidget(query);
        column->addStretch(1);
        break;
    }
    case Kind::result:
        middle = answerView(state);
        break;
    case Kind::failed:
        middle = failureView(state);
        break;
    }
    m_middle = middle;
    // m_middle has to be set by now: this gives the new widget its place before it is shown.
    layoutParts();
    // A child added to a panel already on screen doesn't appear by itself.
    m_middle->show();
}

// Puts the heading, the answer and any source chips in a column inside a scroll view, so a long
// answer scrolls between header and toolbar and doesn't stretch the panel.
QWidget *CircleSearchPanel::answerView(const State &state)
{
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(int(kToolbarPaddingPt), 0, int(kToolbarPaddingPt), int(kToolbarPaddingPt));
    column->setSpacing(8);
    column->addWidget(new KitLabel(QStringLiteral("Answer"), Typeface::text(kAnswerHeadingPt, QFont::Bold),
        Palette::primary(), KitLabel::Wrap::No, content));
    auto *body = new KitLabel(state.body, Typeface::text(kBodyPt), Palette::secondary(), KitLabel::Wrap::Yes, content);
    // Lets part of the answer be selected with mouse or keyboard, where the Copy button goes
    // through the controller.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    body->setObjectName(QStringLiteral("answerBody"));
    column->addWidget(body);
    // Without sources the heading is left out as well.
    if (!state.sources.isEmpty()) {
        auto *sources = new QVBoxLayout;
        sources->setSpacing(6);
        sources->addSpacing(4);
        sources->addWidget(new KitLabel(QStringLiteral("Sources"), Typeface::text(kSourcesHeadingPt, QFont::Bold),
            Palette::primary(), KitLabel::Wrap::No, content));
        for (qsizetype i = 0; i < state.sources.size(); ++i) {
            // Numbers start at 1, so the source at index 0 wears badge 1.
            StyledButton *chip = sourceChip(state.sources.at(i), int(i + 1), content);
            m_chips << chip;
            sources->addWidget(chip);
        }
        column->addLayout(sources);
    }
    // Takes up the spare height, so a short answer stays at the top.
    column->addStretch(1);
    // The content was made without a parent and is handed to the scroll view here.
    return new RenderableScrollView(Qt::Vertical, content, RenderableScrollView::Indicators::Hidden, this);
}

// Builds a chip that paints its badge, title, host and arrow itself. Title, host and address are
// copied, so the chip doesn't depend on the state it came from, which may change while the chip is
// still on screen.
StyledButton *CircleSearchPanel::sourceChip(const WebResult &source, int number, QWidget *parent)
{
    const QString title = source.title;
    const QString host = hostText(source.url);
    const QFont titleFont = Typeface::text(kChipTitlePt, QFont::Medium);
    const QFont hostFont = Typeface::text(kChipHostPt);
    const qreal textHeight = QFontMetricsF(titleFont).height() + 1 + QFontMetricsF(hostFont).height();
    ButtonLabel label;
    label.text = title;
    // Only the height counts here, as ChipButton replaces the width of 120. A title line of 15 and
    // a host line of 13 give 15 + 1 + 13 + 14 = 43.
    label.drawSize = QSizeF(120, textHeight + 2 * kChipPaddingVPt);
    label.draw = [=](QPainter &painter, const QRectF &rect) {
        const QRectF inner = rect.adjusted(kChipPaddingHPt, kChipPaddingVPt, -kChipPaddingHPt, -kChipPaddingVPt);
        const qreal titleHeight = QFontMetricsF(titleFont).height();
        // The badge sits on the title's first line.
        const QRectF badge(inner.left(), inner.top() + (titleHeight - kBadgePt) / 2, kBadgePt, kBadgePt);
        painter.setPen(Qt::NoPen);
        QColor disc = Ink::accent();
        disc.setAlphaF(0.16);
        painter.setBrush(disc);
        painter.drawEllipse(badge);
        painter.setFont(Typeface::monospaced(10, QFont::Bold));
        painter.setPen(Ink::accent());
        painter.drawText(badge, Qt::AlignCenter, QString::number(number));
        const qreal arrow = Symbol::side(9);
        const qreal textLeft = badge.right() + 7;
        // Leaves room for the arrow and a gap of 7 before it. In a chip 300 wide the inside runs
        // from 9 to 291 and the text starts at 30; with an arrow of 11 that leaves 291 - 11 - 7 -
        // 30 = 243.
        const qreal textWidth = inner.right() - arrow - 7 - textLeft;
        painter.setFont(titleFont);
        painter.setPen(Palette::primary());
        painter.drawText(QRectF(textLeft, inner.top(), textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, textWidth));
        painter.setFont(hostFont);
        painter.setPen(Palette::tertiary());
        painter.drawText(QRectF(textLeft, inner.top() + titleHeight + 1, textWidth, QFontMetricsF(hostFont).height()),
            Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(hostFont).elidedText(host, Qt::ElideRight, textWidth));
        Symbol::paint(painter, QStringLiteral("arrow.up.forward"),
            QRectF(inner.right() - arrow, inner.top() + (titleHeight - arrow) / 2, arrow, arrow), 9,
            Palette::tertiary());
    };
    auto *chip = new ChipButton(label, std::make_unique<SourceChipStyle>(), parent);
    chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QUrl url = source.url;
    chip->setToolTip(url.toString(QUrl::FullyEncoded));
    // Title and host go in with one call, so a "%3" inside a title is not taken for the host's
    // place.
    chip->setAccessibleName(QStringLiteral("Source %1: %2, %3").arg(number).arg(title, host));
    chip->setObjectName(url.toString(QUrl::FullyEncoded));
    connect(chip, &QAbstractButton::clicked, chip, [url] {
        // Only web addresses with a host ever open.
        if (WebSearch::webAddress(url.toString(QUrl::FullyEncoded)))
            QDesktopServices::openUrl(url);
    });
    return chip;
}

// Shows the message over one button that offers a way out. The recovery is settled once, through
// offered(), and kept by the click handler.
QWidget *CircleSearchPanel::failureView(const State &state)
{
    auto *view = new QWidget(this);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addStretch(1);
    // This call also sets m_failureText, which recover() writes to if the settings page doesn't
    // open.
    column->addWidget(statusLine(state.message, false, view));
    const Recovery recovery = offered(state.recovery);
    auto *button
        = new StyledButton(ButtonLabel::ofText(recoveryLabel(recovery)), std::make_unique<SurfaceButtonStyle>(), view);
    connect(button, &QAbstractButton::clicked, this, [this, recovery] { recover(recovery); });
    m_recovery = button;
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

// Carries out what the button offered. Opening settings leaves the failure on show, while another
// try goes through the controller, whose state change rebuilds the view.
void CircleSearchPanel::recover(Recovery recovery)
{
    switch (recovery) {
    case Recovery::grantScreenRecording: {
        const SettingsPageAnswer answer = ScreenRecordingAuth::openSettings();
        // No such page here: say so where the user looks.
        if (!answer.opened && m_failureText)
            m_failureText->setText(answer.message);
        break;
    }
    case Recovery::openSettings:
        // The key lives in the AI options of the Widgets page.
        NotchContent::showWidgetOptions(NookSection::ai);
        break;
    case Recovery::tryAgain:
        m_search.begin();
        break;
    }
}

// The card starts below the notch band and keeps the inset at the sides and bottom. With a panel
// of 400 by 300, an inset of 12 and a top of 40, it is 376 by 248 and ends at 288.
QRectF CircleSearchPanel::cardRect() const
{
    const qreal top = m_vm.geometry().notchHeight + kCardTopPt;
    return QRectF(m_inset, top, width() - 2 * m_inset, height() - top - m_inset);
}

// As tall as the thumbnail plus its padding above and below, so the header doesn't change height
// with the text.
QRectF CircleSearchPanel::headerRect() const
{
    const QRectF card = cardRect();
    return QRectF(card.left(), card.top(), card.width(), kThumbnailPt + 2 * kHeaderPaddingPt);
}

// Measured up from the card's bottom edge; the middle gets whatever lies between the header and
// this.
QRectF CircleSearchPanel::toolbarRect() const
{
    const QRectF card = cardRect();
    const qreal height = kWideButtonHeightPt + 2 * kToolbarPaddingPt;
    return QRectF(card.left(), card.bottom() - height, card.width(), height);
}

void CircleSearchPanel::resizeEvent(QResizeEvent *)
{
    layoutParts();
}

// Places the child widgets. Called on resize, after the middle is rebuilt and when the model
// changes, since each of these can alter a size or position.
void CircleSearchPanel::layoutParts()
{
    const qreal band = m_vm.geometry().notchHeight;
    // Back sits in the notch band above the card, centred in its height: in a band of 32 it starts
    // at (32 - 26) / 2 = 3.
    m_back->setGeometry(int(m_inset + 4), int((band - kBackSidePt) / 2), int(kBackSidePt), int(kBackSidePt));

    const QRectF toolbar
        = toolbarRect().adjusted(kToolbarPaddingPt, kToolbarPaddingPt, -kToolbarPaddingPt, -kToolbarPaddingPt);
    const QFont font = Typeface::text(12, QFont::Medium);
    // The same parts the model button paints: symbol, gap, name, gap and chevron. Change one and
    // the other must follow, or the text no longer fits its button.
    const qreal modelWidth = std::ceil(Symbol::side(11) + 5
        + QFontMetricsF(font).horizontalAdvance(modelLabel(m_vm.settings().circleSearchModel())) + 5 + Symbol::side(9));
    // The two wide buttons share what the model button and two gaps of 10 leave. In 380 with a
    // model width of 100 each gets 130, starting at 0 and 140, and the model button starts at 280.
    // The floor of 0 covers a toolbar too narrow for that.
    const qreal wide = std::max<qreal>(0, (toolbar.width() - modelWidth - 10 - 10) / 2);
    m_copy->setGeometry(QRectF(toolbar.left(), toolbar.top(), wide, kWideButtonHeightPt).toRect());
    m_newCapture->setGeometry(QRectF(toolbar.left() + wide + 10, toolbar.top(), wide, kWideButtonHeightPt).toRect());
    m_model->setGeometry(QRectF(toolbar.right() - modelWidth, toolbar.top(), modelWidth, kWideButtonHeightPt).toRect());
    // A drawn label keeps its own size, so it is stretched to the new button size here.
    for (StyledButton *button : {m_copy, m_newCapture, m_model})
        fitLabel(button, button->size());
    // A new name of the same width leaves the geometry as it was, which alone would cause no
    // repaint.
    m_model->update();

    if (m_middle) {
        const QRectF header = headerRect();
        m_middle->setGeometry(
            QRectF(header.left(), header.bottom(), header.width(), toolbarRect().top() - header.bottom()).toRect());
    }
}

// Paints the card, the thumbnail and the header's two lines of text. Buttons and the middle are
// child widgets and appear on top.
void CircleSearchPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QPainterPath card = ContinuousShape::roundedRect(cardRect(), m_cardRadius);
    painter.fillPath(card, Palette::surface());
    painter.strokePath(card, QPen(Palette::cardEdge(), 1));

    const QRectF header
        = headerRect().adjusted(kHeaderPaddingPt, kHeaderPaddingPt, -kHeaderPaddingPt, -kHeaderPaddingPt);
    const QRectF thumbnail(header.left(), header.top(), kThumbnailPt, kThumbnailPt);
    const QPainterPath thumbShape = ContinuousShape::roundedRect(thumbnail, kThumbnailRadiusPt);
    const QImage &picture = m_search.previewImage();
    // Until there is a picture, a symbol on a plain square holds its place, so the text beside it
    // doesn't move when one arrives.
    if (!picture.isNull()) {
        // Fills the square, keeping the picture's proportions.
        const QSizeF fitted = QSizeF(picture.size()).scaled(thumbnail.size(), Qt::KeepAspectRatioByExpanding);
        // The scaled picture may reach past the square: one twice as wide as it is high loses a
        // quarter of its width on each side. The clip cuts it to the rounded shape and must be
        // lifted before the text is drawn.
        painter.save();
        painter.setClipPath(thumbShape);
        painter.drawImage(
            QRectF(thumbnail.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), picture);
        painter.restore();
    } else {
        painter.fillPath(thumbShape, Palette::surface());
        const qreal side = Symbol::side(18);
        Symbol::paint(painter, QStringLiteral("lasso.sparkles"),
            QRectF(thumbnail.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), 18, Palette::tertiary());
    }

    const QFont titleFont = Typeface::text(kTitlePt, QFont::Bold);
    const QFont subtitleFont = Typeface::text(kSubtitlePt);
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    const qreal subtitleHeight = QFontMetricsF(subtitleFont).height();
    const qreal textLeft = thumbnail.right() + kHeaderSpacingPt;
    const qreal textWidth = header.right() - textLeft;
    // Title, gap of 2 and subtitle are centred as a block on the thumbnail's middle: lines of 18
    // and 14 make 34, so the title starts 17 above it.
    const qreal top = thumbnail.center().y() - (titleHeight + 2 + subtitleHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(Palette::primary());
    painter.drawText(QRectF(textLeft, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(titleFont).elidedText(title(), Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont);
    painter.setPen(Palette::tertiary());
    painter.drawText(QRectF(textLeft, top + titleHeight + 2, textWidth, subtitleHeight),
        Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(kSubtitle));
}
