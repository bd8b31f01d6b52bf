#pragma once

#include <QObject>
#include <QString>

class AppContext;

// The state and operations of the desktop settings page, without widgets:
// the two switches and the panel reset read and write the context's
// settings. changed() fires whenever the settings or the UI language change.
class DesktopSettingsScreenView : public QObject
{
    Q_OBJECT
public:
    explicit DesktopSettingsScreenView(AppContext &context, QObject *parent = nullptr);

    bool sendWithEnter() const;
    bool swapPanels() const;
    // The text of a key in the UI language.
    QString text(const QString &key) const;

    void setSendWithEnter(bool on);
    void setSwapPanels(bool on);
    // Expands the chat list and restores the default panel widths, then says so.
    void resetPanels();

signals:
    void changed();
    void snack(const QString &message);

private:
    AppContext &m_context;
};
