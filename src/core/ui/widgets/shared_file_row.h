#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class QWidget;

// A row of a conversation's shared files, as the group and profile pages
// list them: a microphone icon for a voice message or a file icon, the
// title (the text, `untitled` when empty; one line, cut with an ellipsis)
// and the time to the minute under it. A click anywhere runs `onTap`.
// Named "fileRow", its labels "fileTitle" and "fileTime".
QWidget *sharedFileRow(const QJsonObject &item, const QString &untitled, std::function<void()> onTap, QWidget *parent);
