#pragma once

#include <QWidget>

class IconButton;
class QLabel;

// The bar at the top of a page: a back button while the page has one to go
// back to, and the title.
class TopAppBar : public QWidget
{
    Q_OBJECT
public:
    explicit TopAppBar(const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    IconButton *backButton() const { return m_back; }

    static constexpr int kHeight = 64;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    IconButton *m_back;
    QLabel *m_title;
};
