#pragma once

#include "platform/url_launcher.h"

// The desktop's default handler for the address's scheme (QDesktopServices).
class DesktopUrlLauncher final : public UrlLauncher
{
public:
    void openExternal(const QUrl &url) override;
};
