#pragma once

#include <QWidget>

#include <functional>

// The sticker panel: until the sticker packs come, an empty panel that says
// so. onSelected receives a picked sticker's file path or address.
class StickerPickerPanel : public QWidget
{
    Q_OBJECT
public:
    using OnSelected = std::function<void(const QString &stickerPathOrUrl)>;

    explicit StickerPickerPanel(OnSelected onSelected, QWidget *parent = nullptr);

    // Reports a sticker as picked, as a tap on it does.
    void select(const QString &stickerPathOrUrl);

private:
    OnSelected m_onSelected;
};
