/*
 * Records addresses without opening them; a refused one throws and goes unrecorded.
 */
#include "platform/url_launcher.h"

void RecordingUrlLauncher::openExternal(const QUrl &url)
{
    if (m_failing)
        throw UrlLaunchError("RecordingUrlLauncher: no application can open " + url.toString().toStdString());
    m_opened.append(url);
}
