/*
 * Supplies a recorder that denies permission and cannot start, whatever the settings.
 */
#include "media/waveform_recorder.h"

#include <stdexcept>

std::unique_ptr<WaveformRecorder> makeWaveformRecorder(const WaveformRecorder::Settings &)
{
    return std::make_unique<UnavailableWaveformRecorder>();
}

QCoro::Task<bool> UnavailableWaveformRecorder::checkPermission()
{
    co_return false;
}

QCoro::Task<void> UnavailableWaveformRecorder::start()
{
    // The co_return below makes this a coroutine, so the exception reaches the caller on awaiting
    // the task.
    throw std::runtime_error("no microphone recorder on this platform");
    co_return;
}

QCoro::Task<std::optional<QString>> UnavailableWaveformRecorder::stop()
{
    co_return std::nullopt;
}
