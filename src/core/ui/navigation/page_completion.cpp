#include "core/ui/navigation/page_completion.h"

void PageCompletion::complete(const QVariant &result)
{
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            emit finished(result);
            // Awaiters take the signal through a queued connection: the
            // object must outlive that call, even where deferred deletes
            // are flushed early (QTest::qWait does).
            QMetaObject::invokeMethod(this, &QObject::deleteLater, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
