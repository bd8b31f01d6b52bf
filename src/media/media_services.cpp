#include "media/media_services.h"

#include "core/app/app_context.h"
#include "media/resumable_upload.h"

void installMediaServices(AppContext &context)
{
    if (context.findService<ResumableUpload>())
        return;
    // The client and the preferences are core services: they outlive it.
    context.addService(new ResumableUpload(context.api(), context.preferences()));
}

ResumableUpload &resumableUpload(const AppContext &context)
{
    return context.service<ResumableUpload>();
}
