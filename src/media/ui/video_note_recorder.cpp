/*
 * Builds a translucent panel that reports a camera failure and offers a way back. The constructor
 * runs the camera lookup and then lays out the error view whatever the lookup found, so the result
 * shows only in the log text. The back button runs the cancel callback, while the callback for a
 * recorded file is stored and not called here.
 */
#include "media/ui/video_note_recorder.h"

#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "media/media_log.h"

#include <QLabel>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

VideoNoteRecorder::VideoNoteRecorder(
    std::function<void(const QString &file)> onRecorded, std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
    , m_onRecorded(std::move(onRecorded))
    , m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("videoNoteRecorder"));
    // paintEvent() draws the only backdrop, so the corners outside its rounded shape stay
    // see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(320, 360);
    initCamera();

    auto *column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(12);
    auto *icon = new QLabel(QString(QChar(MaterialIcons::errorOutline)), this);
    icon->setFont(AppTheme::iconFont(48));
    icon->setStyleSheet(QStringLiteral("color: white"));
    icon->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(QStringLiteral("Ошибка инициализации камеры"), this);
    text->setObjectName(QStringLiteral("cameraError"));
    QFont bold = AppTheme::font(TextStyle { 16, QFont::Bold });
    text->setFont(bold);
    text->setStyleSheet(QStringLiteral("color: white"));
    text->setAlignment(Qt::AlignCenter);
    auto *back = new QPushButton(QStringLiteral("Назад"), this);
    back->setObjectName(QStringLiteral("cameraBack"));
    back->setCursor(Qt::PointingHandCursor);
    // The panel does not hide or delete itself; that is left to the callback. The check is needed
    // because calling an empty std::function throws.
    connect(back, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    column->addWidget(icon);
    column->addWidget(text);
    column->addWidget(back, 0, Qt::AlignCenter);
}

// Both outcomes set m_initError; an empty device list only changes the logged reason.
void VideoNoteRecorder::initCamera()
{
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    const QString error = cameras.isEmpty()
        ? QStringLiteral("no_cameras: No cameras found on device")
        : QStringLiteral("recording from a camera is not available in this client");
    qCWarning(lcMedia).noquote() << "VideoNoteRecorder: CircleRecorder init error: " + error;
    m_initError = true;
}

void VideoNoteRecorder::paintEvent(QPaintEvent *)
{
    // The dimmed backdrop the recorder floats on.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Alpha 166 of 255 is about 65% black, so the chat still shows through.
    painter.setBrush(QColor(0, 0, 0, 166));
    painter.drawRoundedRect(rect(), 24, 24);
}
