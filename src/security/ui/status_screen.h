#pragma once

#include "core/app/status_screen_arguments.h"

#include <QString>
#include <QWidget>

#include <optional>

class AppContext;
class StatusScreenView;

// The full-screen notice that stands in for the whole client: the account is
// banned (or its session ended elsewhere), the service is under maintenance,
// or this version is no longer supported. It is always shown by replacing
// the whole stack.
class StatusScreen : public QWidget
{
    Q_OBJECT
public:
    // Permanent bans are written as none, empty or "None" in until.
    StatusScreen(AppContext &context, StatusScreenArguments arguments, QWidget *parent = nullptr);

    StatusType type() const { return m_type; }
    const std::optional<QString> &reason() const { return m_reason; }
    const std::optional<QString> &until() const { return m_until; }
    const std::optional<QString> &updateUrl() const { return m_updateUrl; }
    StatusScreenView *view() const { return m_view; }

private:
    StatusType m_type;
    std::optional<QString> m_reason;
    std::optional<QString> m_until;
    std::optional<QString> m_updateUrl;
    StatusScreenView *m_view;
};
