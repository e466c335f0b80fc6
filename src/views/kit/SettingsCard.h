// A titled card of settings rows: optional header (title, subtitle), the rows with inset
// hairline dividers between them, an optional footer, on a softly lit rounded surface.
#pragma once

#include <QWidget>

class KitLabel;
class QVBoxLayout;
class SettingsCardGroup;

class SettingsCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 12;
    static constexpr int kPaddingH = 16;
    static constexpr int kDividerInset = 16;
    static constexpr int kBottomPaddingWithoutFooter = 4;

    explicit SettingsCard(
        const QString &title = {}, const QString &subtitle = {}, const QString &footer = {}, QWidget *parent = nullptr);

    // Appends a row (the card takes ownership); every row after the first gets a divider.
    void addRow(QWidget *row);
    // A group whose rows are rows of this card, enabled or disabled together.
    SettingsCardGroup *addGroup(bool enabled);

    int rowCount() const { return m_rowCount; }
    // A card made with a footer can change its text (a footer that follows an option).
    void setFooter(const QString &footer);
    QString footer() const;
    // The surface (without its shadow) in the card's coordinates.
    QRectF surfaceRect() const { return QRectF(rect()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_rows;
    KitLabel *m_footer = nullptr;
    int m_rowCount = 0;
};
