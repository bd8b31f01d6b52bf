/*
 * Reserves a strip of fixed height and paints nothing itself.
 */
#include "home/ui/stories_bar.h"

StoriesBar::StoriesBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("storiesBar"));
    setFixedHeight(kHeight);
}
