// The sidebar's search field: a frameless line edit on a rounded well, reporting every
// keystroke.
#pragma once

#include <QWidget>

class QLineEdit;

class SearchField : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeightPt = 30;

    explicit SearchField(const QString &prompt, QWidget *parent = nullptr);

    QString text() const;
    // Leaves the field alone when the text is already there, so typing is not disturbed.
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *m_edit;
};
