#pragma once

#include <QByteArray>
#include <QWidget>

#include <optional>

class FingerprintArt;
class LocaleProvider;
class QLabel;

// The end-to-end key dialog of a one-to-one chat, shown as an overlay: the
// peer's public key as a picture that pops in and as hex under it, and
// beside them, smaller, the user's own public key the same way. Each device
// shows "their key" and "your key", so that one side's "their key" is held
// against the other side's "your key": a key swapped on the way shows as two
// different pictures. Without an own key (none stored, or unreadable) only
// the peer's half is shown. "Готово" closes it.
class KeyCompareDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kOwnArtSize = 88;
    // Narrower than this the two halves stand one above the other.
    static constexpr int kSideBySideWidth = 400;

    // `windowWidth` is the width of the window that shows the dialog.
    KeyCompareDialog(const QByteArray &peerKey, const std::optional<QByteArray> &ownKey,
        const LocaleProvider &locale, int windowWidth, QWidget *parent = nullptr);

    // The key bytes as upper-case hex pairs joined by single spaces.
    static QString keyHex(const QByteArray &key);

    FingerprintArt *peerArt() const { return m_peerArt; }
    QLabel *peerHex() const { return m_peerHex; }
    // Null without an own key.
    FingerprintArt *ownArt() const { return m_ownArt; }
    QLabel *ownHex() const { return m_ownHex; }

private:
    FingerprintArt *m_peerArt = nullptr;
    QLabel *m_peerHex = nullptr;
    FingerprintArt *m_ownArt = nullptr;
    QLabel *m_ownHex = nullptr;
};
