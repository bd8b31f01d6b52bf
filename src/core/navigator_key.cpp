/*
 * Holds one process-wide key, built on first use and shared by every caller.
 */
#include "navigator_key.h"

#include "navigator.h"

NavigatorKey &navigatorKey()
{
    static NavigatorKey key;
    return key;
}
