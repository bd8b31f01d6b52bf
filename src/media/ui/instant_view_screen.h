#pragma once

#include <QWidget>

// The Instant View reader for one web page. This stand-in holds its page's
// address and shows it under the reader's title until the reader itself is
// built; Escape closes it.
class InstantViewScreen : public QWidget
{
    Q_OBJECT
public:
    explicit InstantViewScreen(QString url, QWidget *parent = nullptr);

    QString url() const { return m_url; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_url;
};
