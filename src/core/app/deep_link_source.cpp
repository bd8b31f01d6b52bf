/*
 * Passes links on by signal without storing them, so a listener must be connected before
 * deliver().
 */
#include "core/app/deep_link_source.h"

DeepLinkSource::DeepLinkSource(QObject *parent)
    : QObject(parent)
{ }

void DeepLinkSource::deliver(const QUrl &link)
{
    emit linkReceived(link);
}
