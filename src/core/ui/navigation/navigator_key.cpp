/*
 * Holds the single NavigatorKey, created on the first call.
 */
#include "core/ui/navigation/navigator_key.h"

#include "core/ui/navigation/navigator.h"

NavigatorKey &navigatorKey()
{
    static NavigatorKey key;
    return key;
}
