#include "conversation/ui/composer/composer_hooks.h"

// Each piece adds its entry here as it comes.
ComposerHooks standardComposerHooks()
{
    return {};
}
