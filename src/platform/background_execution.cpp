/*
 * Models background execution with flags alone: enable() succeeds only after an initialize() made
 * while available, and disable() leaves that initialisation in place.
 */
#include "platform/background_execution.h"

QCoro::Task<bool> MemoryBackgroundExecution::initialize(BackgroundExecutionOptions options)
{
    m_options = std::move(options);
    m_initialized = m_available;
    co_return m_initialized;
}

QCoro::Task<bool> MemoryBackgroundExecution::enable()
{
    m_enabled = m_initialized;
    co_return m_enabled;
}

QCoro::Task<bool> MemoryBackgroundExecution::disable()
{
    m_enabled = false;
    co_return true;
}
