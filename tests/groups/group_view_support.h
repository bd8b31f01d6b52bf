#pragma once

// Helpers of the group settings tests: a page's state made for a client,
// with its snacks collected, and the bodies the server received.
#include "groups/group_settings_screen_view.h"
#include "server/test_server.h"
#include "support/test_client.h"

#include <QJsonDocument>

#include <memory>

using Snacks = QList<QPair<QString, bool>>;

// The page's state of `groupId` as `client` sees it; its snacks go to `snacks`.
inline std::unique_ptr<GroupSettingsScreenView> settingsViewOf(TestClient &client, qint64 groupId, Snacks *snacks)
{
    GroupSettingsScreenArguments arguments;
    arguments.groupId = groupId;
    arguments.name = QStringLiteral("team");
    auto view = std::make_unique<GroupSettingsScreenView>(*client.context, arguments, client.id());
    if (snacks) {
        QObject::connect(view.get(), &GroupSettingsScreenView::snackRequested,
            [snacks](const QString &text, bool error) { snacks->append({ text, error }); });
    }
    return view;
}

// The JSON bodies POSTed to `path`, oldest first.
inline QList<QJsonObject> postedBodies(const TestServer &server, const QString &path)
{
    QList<QJsonObject> bodies;
    for (const TestServer::RecordedRequest &request : server.requests()) {
        if (request.path == path && request.method == "POST")
            bodies.append(QJsonDocument::fromJson(request.body).object());
    }
    return bodies;
}
