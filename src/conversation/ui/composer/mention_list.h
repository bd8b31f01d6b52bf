#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>

class NetworkImageCache;
class QVBoxLayout;

// The members that complete the "@" being typed, over the input: one row a
// member (circular avatar, name, "@handle" when it has one), scrolling within
// at most 180 px. The composer hides it when there are none. A tap ticks
// and picks.
class MentionList : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 180;
    static constexpr int kRowHeight = 52;

    MentionList(NetworkImageCache &images, std::function<void(const QString &username)> onPick,
        QWidget *parent = nullptr);

    void setCandidates(const QList<QJsonObject> &candidates);
    const QList<QJsonObject> &candidates() const { return m_candidates; }

private:
    NetworkImageCache &m_images;
    std::function<void(const QString &)> m_onPick;
    QList<QJsonObject> m_candidates;
    QWidget *m_rows;
    QVBoxLayout *m_column;
};
