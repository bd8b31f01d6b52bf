#pragma once

#include <QWidget>

#include <functional>

class IconButton;
class QLabel;
class QProgressBar;
struct PendingAttachment;

// The file waiting to be sent: its type's icon, its name in at most two
// lines and, under the name, the upload's progress and whole percent while it
// uploads, else its size ("Добавлен в черновик (1.50 МБ)"). A pause button
// while it uploads or is paused, and a button that removes it.
class AttachmentChip : public QWidget
{
    Q_OBJECT
public:
    AttachmentChip(
        std::function<void()> onPauseToggled, std::function<void()> onRemove, QWidget *parent = nullptr);

    void setAttachment(const PendingAttachment &attachment);

    // "Добавлен в черновик (" + size in MB with two decimals + " МБ)".
    static QString sizeLine(qint64 sizeBytes);
    // The whole percent of a progress: 0.999 is "99%".
    static QString percentText(double progress);

    QString statusText() const;
    IconButton *pauseButton() const { return m_pause; }
    IconButton *removeButton() const { return m_remove; }

private:
    QLabel *m_icon;
    QLabel *m_name;
    QLabel *m_status;
    QProgressBar *m_progress;
    IconButton *m_pause;
    IconButton *m_remove;
};
