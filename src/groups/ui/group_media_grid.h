#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

class NetworkImageCache;

// The pictures and videos of a group as a painted grid: three square cells a
// row, 8 px apart, each picture cropped to fill with rounded corners, a
// tinted cell while it loads, an error icon when it failed, and a play mark
// over videos. A click on a cell reports its item.
class GroupMediaGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kColumns = 3;
    static constexpr int kSpacing = 8;

    GroupMediaGrid(NetworkImageCache &images, QWidget *parent = nullptr);

    void setItems(QList<QJsonObject> items);
    const QList<QJsonObject> &items() const { return m_items; }
    // Where the cell of item `index` is drawn.
    QRect cellRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void activated(const QJsonObject &item);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int cellSize(int width) const;

    NetworkImageCache &m_images;
    QList<QJsonObject> m_items;
    QStringList m_failed;
};
