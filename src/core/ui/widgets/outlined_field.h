#pragma once

#include <QWidget>

// The outlined frame of a Material 3 text field around an editor (a
// QLineEdit or QPlainTextEdit): outline colour at rest, a thicker primary
// line while the editor has focus.
class OutlinedField : public QWidget
{
    Q_OBJECT
public:
    explicit OutlinedField(QWidget *editor, QWidget *parent = nullptr);

    QWidget *editor() const { return m_editor; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_editor;
};
