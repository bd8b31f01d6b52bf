#pragma once

#include <QWidget>

#include <any>

// Stands in for a screen or dialog that a later version of the client brings
// (the assistant, the global search, group settings, the group dialogs): its
// title and a way back, and nothing that reaches the server. As a page it
// has the top bar's back button; as a dialog a "Закрыть" button. It keeps the
// arguments it was opened with, so the real screen can take its place
// without its openers changing.
class StandInScreen : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { page, dialog };

    StandInScreen(const QString &screenType, const QString &title, Kind kind, std::any arguments = {},
        QWidget *parent = nullptr);

    const QString &screenType() const { return m_screenType; }
    const QString &title() const { return m_title; }
    // The route's Arguments, as given.
    const std::any &arguments() const { return m_arguments; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_screenType;
    QString m_title;
    Kind m_kind;
    std::any m_arguments;
};
