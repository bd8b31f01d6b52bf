#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// The round video-note recorder, opened over the chat from the composer.
// This client records no video yet: on opening it looks for cameras and, as
// with no camera at all, shows its error view ("Ошибка инициализации
// камеры" and "Назад", which cancels). on-recorded is never called until a
// camera recorder exists.
class VideoNoteRecorder : public QWidget
{
    Q_OBJECT
public:
    VideoNoteRecorder(std::function<void(const QString &file)> onRecorded, std::function<void()> onCancel,
        QWidget *parent = nullptr);

    // Opening the camera failed (none, or none this client can record from).
    bool initError() const { return m_initError; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void initCamera();

    std::function<void(const QString &)> m_onRecorded;
    std::function<void()> m_onCancel;
    bool m_initError = false;
};
