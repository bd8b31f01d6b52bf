#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;

// The bottom sheet that asks how to call the peer: its result is true for a
// video call, false for a voice call.
class ChatHeaderCallSheet : public QWidget
{
public:
    explicit ChatHeaderCallSheet(const QString &peerName);

private:
    void addRow(const QString &name, char16_t icon, const QString &text, const QString &subtitle, bool video);

    QVBoxLayout *m_column;
};
