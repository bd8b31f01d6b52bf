#pragma once

#include <QWidget>

class AppContext;
class SessionsScreenView;

// The devices signed in to the account, each with a button that ends its
// session (this device's own included). Its state and operations are in
// SessionsScreenView; the screen rebuilds its list on each change.
class SessionsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SessionsScreen(AppContext &context, QWidget *parent = nullptr);

    SessionsScreenView *view() const { return m_view; }
    void build();

private:
    QWidget *sessionTile(const class QJsonValue &session, QWidget *parent);

    SessionsScreenView *m_view;
    QWidget *m_body = nullptr;
};
