#pragma once

#include <QWidget>

// Stands in, under its own name, for a screen that a later part of the
// client brings (registered in the ScreenRegistry under that name).
class PlaceholderScreen : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderScreen(const QString &screenName, QWidget *parent = nullptr);

    QString screenName() const { return m_screenName; }

private:
    QString m_screenName;
};
