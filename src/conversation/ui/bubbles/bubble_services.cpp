/*
 * Binds every member of the set once to what one context hands out; being references, they cannot
 * be pointed elsewhere later.
 */
#include "conversation/ui/bubbles/bubble_services.h"

#include "core/app/app_context.h"

BubbleServices::BubbleServices(AppContext &context)
    : images(context.imageCache())
    , files(context.fileCache())
    , linkPreviews(context.linkPreviews())
    , locale(context.locale())
    , server(context.server())
    , launcher(context.urlLauncher())
    , screens(context.screens())
    , api(context.api())
    , clock(context.clock())
{ }
