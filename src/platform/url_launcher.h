#pragma once

#include <QList>
#include <QUrl>

#include <stdexcept>

// A web page could not be handed to another application.
class UrlLaunchError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Opens addresses in an external application (the system browser).
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;

    // Throws UrlLaunchError when no application took the address.
    virtual void openExternal(const QUrl &url) = 0;
};

// Opens nothing: it records each address, for tests and wherever no browser
// may be started. A failing one throws as a desktop without a browser would.
class RecordingUrlLauncher final : public UrlLauncher
{
public:
    void openExternal(const QUrl &url) override;

    const QList<QUrl> &opened() const { return m_opened; }
    void setFailing(bool failing) { m_failing = failing; }

private:
    QList<QUrl> m_opened;
    bool m_failing = false;
};
