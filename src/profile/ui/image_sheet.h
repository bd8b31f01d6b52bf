#pragma once

#include <QWidget>

class LocaleProvider;

// The bottom sheet of the avatar or the banner: its title, "choose_gallery",
// and a red "delete" only while there is a picture. It closes with the
// chosen entry's name ("choose_gallery" or "delete"), or with nothing.
class ImageSheet : public QWidget
{
    Q_OBJECT
public:
    ImageSheet(const LocaleProvider &locale, bool avatar, bool hasPicture, QWidget *parent = nullptr);
};
