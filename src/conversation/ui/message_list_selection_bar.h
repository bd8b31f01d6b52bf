#pragma once

#include <QWidget>

class IconButton;
class QLabel;

// The bar over the top of the list while selecting: close, the count, copy
// and delete (both only with something selected).
class MessageListSelectionBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    explicit MessageListSelectionBar(QWidget *parent = nullptr);

    void setCount(int count);
    QString countText() const;

Q_SIGNALS:
    void closeClicked();
    void copyClicked();
    void deleteClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_count = nullptr;
    IconButton *m_copy = nullptr;
    IconButton *m_delete = nullptr;
};
