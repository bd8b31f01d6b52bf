/*
 * Lays out a dot, a text, live level bars and a cancel button in one row, and paints the dot and
 * the bars by hand. A looping animation writes the dot's opacity while the bar is shown and stops
 * when it hides. The recorder drives the wave: its levelsChanged signal asks for a repaint, and
 * the paint event then reads the levels afresh. Cancelling runs the callback given at construction
 * and leaves the recorder and the bar's visibility untouched here.
 */
#include "conversation/ui/composer/voice_recording_bar.h"

#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_button.h"
#include "media/waveform_recorder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

class VoiceRecordingBar::Dot final : public QWidget
{
public:
    explicit Dot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(12, 12);
    }
    double opacity = 1;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFFE53935));
        painter.drawEllipse(rect());
    }
};

class VoiceRecordingBar::Wave final : public QWidget
{
public:
    explicit Wave(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(kWaveHeight);
    }
    // A guarded pointer: once the recorder is deleted it reads as null, and the wave paints its
    // flat line.
    QPointer<WaveformRecorder> recorder;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = AppTheme::current().scheme().primary;
        const QList<double> levels = recorder ? recorder->levels() : QList<double> {};
        constexpr double kBar = 3, kGap = 2;
        // The last bar needs no gap after it, so one gap is added to the width: 98 px hold (98 +
        // 2) / 5 = 20 bars.
        const int fits = int((width() + kGap) / (kBar + kGap));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        for (int i = 0; i < fits; ++i) {
            // The newest levels at the right end; a flat line before any.
            const qsizetype index = levels.size() - fits + i;
            // With 5 levels and 20 bars the index runs from -15 to 4, so the first 15 bars stay at
            // the 2 px minimum. Clamping keeps a level above 1 from drawing past the widget.
            const double level = index >= 0 ? std::clamp(levels.at(index), 0.0, 1.0) : 0.0;
            const double h = std::max(2.0, level * height());
            painter.drawRoundedRect(QRectF(i * (kBar + kGap), (height() - h) / 2, kBar, h), 1.5, 1.5);
        }
    }
};

VoiceRecordingBar::VoiceRecordingBar(
    const QString &recordingText, std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
    , m_dot(new Dot(this))
    , m_wave(new Wave(this))
    , m_text(new QLabel(recordingText, this))
    , m_cancel(new IconButton(MaterialIcons::deleteOutline, this))
    , m_pulse(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("voiceRecordingBar"));
    m_text->setObjectName(QStringLiteral("recordingText"));
    m_cancel->setObjectName(QStringLiteral("cancelRecording"));
    m_cancel->setToolTip(QStringLiteral("Отменить запись"));
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->setColor(AppTheme::current().scheme().error);
    connect(m_cancel, &IconButton::clicked, this, [onCancel = std::move(onCancel)] {
        detach(hapticAlert(), QStringLiteral("VoiceRecordingBar: haptic"));
        if (onCancel)
            onCancel();
    });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 4, 0);
    row->setSpacing(10);
    row->addWidget(m_dot);
    row->addWidget(m_text);
    row->addStretch(1);
    row->addWidget(m_wave);
    row->addWidget(m_cancel);

    m_pulse->setDuration(1000);
    m_pulse->setStartValue(1.0);
    // Start and end are equal, so the endless loop restarts without a jump.
    m_pulse->setKeyValueAt(0.5, 0.25);
    m_pulse->setEndValue(1.0);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_dot->opacity = value.toDouble();
        m_dot->update();
    });
}

void VoiceRecordingBar::setRecorder(WaveformRecorder *recorder)
{
    // Without this the former recorder would go on repainting the wave, and setting the same one
    // twice would connect it twice.
    if (m_wave->recorder)
        disconnect(m_wave->recorder, nullptr, m_wave, nullptr);
    m_wave->recorder = recorder;
    if (recorder)
        connect(recorder, &WaveformRecorder::levelsChanged, m_wave, qOverload<>(&QWidget::update));
    m_wave->update();
}

void VoiceRecordingBar::showEvent(QShowEvent *event)
{
    m_pulse->start();
    QWidget::showEvent(event);
}

void VoiceRecordingBar::hideEvent(QHideEvent *event)
{
    m_pulse->stop();
    QWidget::hideEvent(event);
}

void VoiceRecordingBar::resizeEvent(QResizeEvent *event)
{
    // The share is taken from the whole window, not from the bar: a window 400 px wide gives 140
    // px.
    if (const QWidget *top = window())
        m_wave->setFixedWidth(std::max(40, int(top->width() * 0.35)));
    QWidget::resizeEvent(event);
}
