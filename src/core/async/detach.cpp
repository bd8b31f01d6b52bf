#include "core/async/detach.h"

#include <QDebug>

#include <exception>

namespace {

QCoro::Task<void> runLogged(QCoro::Task<void> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qWarning().noquote() << what + QStringLiteral(" failed: ") + QString::fromUtf8(error.what());
    } catch (...) {
        qWarning().noquote() << what + QStringLiteral(" failed");
    }
}

} // namespace

void detach(QCoro::Task<void> task, QString what)
{
    // The returned task may go at once: QCoro frees the frame when it ends.
    runLogged(std::move(task), std::move(what));
}
