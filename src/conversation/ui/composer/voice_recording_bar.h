#pragma once

#include <QWidget>

#include <functional>

class IconButton;
class QLabel;
class QVariantAnimation;
class WaveformRecorder;

// What the input box shows while a voice message is recorded: a pulsing red
// dot, "Запись аудио...", the recorder's live levels (35 % of the window's
// width, 36 px high) and a button that discards the recording.
class VoiceRecordingBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWaveHeight = 36;

    VoiceRecordingBar(
        const QString &recordingText, std::function<void()> onCancel, QWidget *parent = nullptr);

    // The recorder whose levels are drawn; not owned (none draws a flat line).
    void setRecorder(WaveformRecorder *recorder);
    IconButton *cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Dot;
    class Wave;
    Dot *m_dot;
    Wave *m_wave;
    QLabel *m_text;
    IconButton *m_cancel;
    QVariantAnimation *m_pulse;
};
