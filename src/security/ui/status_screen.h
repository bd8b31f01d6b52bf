#pragma once

#include "core/app/core_routes.h"

#include <QString>
#include <QWidget>

#include <optional>

class AppContext;
class MaterialButton;
class QPlainTextEdit;
class QVBoxLayout;
class StatusScreenView;

// The full-screen notice that stands in for the whole client: the account is
// banned (or its session ended elsewhere), the service is under maintenance,
// or this version is no longer supported. It is always shown by replacing
// the whole stack. Its state and operations are in StatusScreenView; the
// screen holds the widgets and shows the view's state.
class StatusScreen : public QWidget
{
    Q_OBJECT
public:
    // Permanent bans are written as none, empty or "None" in until.
    StatusScreen(AppContext &context, StatusScreenArguments arguments, QWidget *parent = nullptr);

    StatusType type() const;
    const std::optional<QString> &reason() const;
    const std::optional<QString> &until() const;
    const std::optional<QString> &updateUrl() const;
    StatusScreenView *view() const { return m_view; }

    // Builds the content again from the view's state (the appeal text is kept).
    void build();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildAppealPanel();
    void showState();
    void openLogin();
    void startEntrance();

    StatusScreenView *m_view;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_badge = nullptr;
    QWidget *m_appealPanel = nullptr;
    QVBoxLayout *m_appealLayout = nullptr;
    QPlainTextEdit *m_appealField = nullptr;
    MaterialButton *m_appealButton = nullptr;
    bool m_shownSent = false;
    bool m_rebuilding = false;
};
