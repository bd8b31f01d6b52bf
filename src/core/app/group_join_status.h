#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The "status" the server answers a join with, shared by the join by code
// and the join from a group link: both post to the same path.
enum class GroupJoinStatus { joined, requestSent, pendingRequest, other };

GroupJoinStatus groupJoinStatus(const QJsonObject &answer);

// The text that reports a filed request ("Заявка отправлена", "Заявка на
// рассмотрении"); nullopt for the other statuses.
std::optional<QString> groupJoinRequestText(GroupJoinStatus status);

// The answer's own "message" when it has one (null counts as none). Throws std::runtime_error when
// "message" is present but no text: the answer is then not understood.
std::optional<QString> groupJoinMessage(const QJsonObject &answer);
