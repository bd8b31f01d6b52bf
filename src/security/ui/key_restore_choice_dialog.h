#pragma once

#include <QWidget>

// The question asked at sign-in on a device without a private key: bring the
// key over by QR code, restore it from the 12-word phrase, or make new keys.
// Shown with Navigator::showDialog (not dismissible); it closes with "qr",
// "seed" or "skip".
class KeyRestoreChoiceDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr char kQr[] = "qr";
    static constexpr char kSeed[] = "seed";
    static constexpr char kSkip[] = "skip";

    explicit KeyRestoreChoiceDialog(QWidget *parent = nullptr);

private:
    void choose(const QString &choice);
};
