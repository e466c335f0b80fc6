// The sidebar's search field: a frameless line edit on a rounded well, reporting every
// keystroke. Focused by the keyboard, the well shows the ring every other Tab stop shows.
#pragma once

#include <QWidget>

class QLineEdit;

class SearchField : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeightPt = 30;
    static constexpr qreal kRadiusPt = 9;

    explicit SearchField(const QString &prompt, QWidget *parent = nullptr);

    QString text() const;
    // Leaves the field alone when the text is already there, so typing is not disturbed.
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_edit;
};
