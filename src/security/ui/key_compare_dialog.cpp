/*
 * Lays out one or two public keys for comparing by eye, each as a label, a picture and hex text
 * built by the same helpers. The constructor builds the peer's half in both cases, and the own key
 * decides whether it stands alone or is joined by a second, smaller half and a hint. The peer's
 * picture is wrapped in KeyArtPopIn, which owns it and shows a scaled copy until its animation
 * ends. The arrangement is picked from the window width once, so a later resize does not change
 * it.
 */
#include "security/ui/key_compare_dialog.h"

#include "core/app/locale_provider.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/dialog_heading.h"
#include "core/ui/widgets/pop_in_widget.h"
#include "security/ui/fingerprint_art.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QStringList>
#include <QVariantAnimation>

namespace {

constexpr QRgb kGreen = 0xFF2E7D32;

// The key's picture growing in from nothing on an elastic curve. While it
// grows a still copy of the art is painted scaled; then the art itself shows.
class KeyArtPopIn : public PopInWidget
{
public:
    KeyArtPopIn(const QByteArray &key, QWidget *parent)
        : PopInWidget(parent)
        , m_art(new FingerprintArt(key, this))
    {
        setFixedSize(FingerprintArt::kSize, FingerprintArt::kSize);
        // Taken before hide(): the art already has its fixed size from its own constructor, so
        // grab() renders the full picture although nothing is on screen yet. Hiding the art then
        // makes paintEvent draw this copy.
        m_still = m_art->grab();
        m_art->hide();
        setProgress(0.0, 1.0);
        auto *growth = new QVariantAnimation(this);
        growth->setStartValue(0.0);
        growth->setEndValue(1.0);
        growth->setDuration(400);
        // OutElastic runs past its end value before it settles, so setProgress also receives
        // values above 1.0 for a moment.
        growth->setEasingCurve(QEasingCurve::OutElastic);
        connect(growth, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setProgress(value.toDouble(), 1.0); });
        // Showing the art makes isVisible() true, which turns off the drawing in paintEvent and
        // leaves the child to paint itself.
        connect(growth, &QVariantAnimation::finished, this, [this] { m_art->show(); });
        growth->start(QAbstractAnimation::DeleteWhenStopped);
    }

    FingerprintArt *art() const { return m_art; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_art->isVisible())
            return;
        QPainter p(this);
        applyProgress(p);
        // The copy is centred on the origin, at -70, -70 for the size of 140, so applyProgress has
        // to put the origin in the widget's middle for the picture to grow from there.
        p.drawPixmap(QPointF(-width() / 2.0, -height() / 2.0), m_still);
    }

private:
    FingerprintArt *m_art;
    // Not renewed after the constructor: a setKey on the art during the growth shows only when the
    // art itself appears.
    QPixmap m_still;
};

// The raw key in a framed box, selectable, so that both sides can also read
// it out byte by byte.
QLabel *hexBox(const QByteArray &key, const QString &name, int pixelSize, int margin, QWidget *parent)
{
    auto *hex = new QLabel(KeyCompareDialog::keyHex(key), parent);
    hex->setObjectName(name);
    hex->setWordWrap(true);
    hex->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(pixelSize);
    mono.setBold(true);
    hex->setFont(mono);
    hex->setFrameShape(QFrame::Box);
    hex->setMargin(margin);
    return hex;
}

// One half of the comparison: its label over the picture over the hex.
QVBoxLayout *keyColumn(
    const QString &label, const QString &labelName, QWidget *art, QLabel *hex, QWidget *parent)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    auto *title = new QLabel(label, parent);
    title->setObjectName(labelName);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    QFont bold = AppTheme::font(AppTheme::current().text().labelLarge);
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    column->addWidget(art, 0, Qt::AlignHCenter);
    column->addWidget(hex);
    // Takes up spare height, so that a shorter half keeps its label at the top beside a taller
    // one.
    column->addStretch();
    return column;
}

} // namespace

KeyCompareDialog::KeyCompareDialog(const QByteArray &peerKey, const std::optional<QByteArray> &ownKey,
    const LocaleProvider &locale, int windowWidth, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("e2eDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);
    addDialogHeading(
        column, MaterialIcons::lock, QColor::fromRgba(kGreen), QStringLiteral("Сквозное шифрование"), this);
    auto *text
        = new QLabel(QStringLiteral("Канал связи защищен сквозным шифрованием X25519 и ChaCha20-Poly1305. "
                                    "Сверьте этот уникальный отпечаток ключа с отпечатком на устройстве "
                                    "собеседника:"),
            this);
    text->setWordWrap(true);
    column->addWidget(text);

    auto *popIn = new KeyArtPopIn(peerKey, this);
    m_peerArt = popIn->art();
    m_peerArt->setObjectName(QStringLiteral("e2ePeerArt"));
    m_peerHex = hexBox(peerKey, QStringLiteral("e2eHex"), 10, 8, this);
    QVBoxLayout *peer = keyColumn(locale.translate(QStringLiteral("e2e_peer_key")),
        QStringLiteral("e2ePeerLabel"), popIn, m_peerHex, this);
    // Without an own key m_ownArt and m_ownHex stay null, and the hint is left out as well.
    if (!ownKey) {
        setMaximumWidth(440);
        column->addLayout(peer);
    } else {
        auto *pair = new QBoxLayout(
            windowWidth >= kSideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        pair->setSpacing(16);
        // Stretch 3 against 2 below gives the peer's half the larger share, in keeping with its
        // picture of 140 against 88.
        pair->addLayout(peer, 3);
        m_ownArt = new FingerprintArt(*ownKey, kOwnArtSize, this);
        m_ownArt->setObjectName(QStringLiteral("e2eOwnArt"));
        m_ownHex = hexBox(*ownKey, QStringLiteral("e2eOwnHex"), 9, 6, this);
        pair->addLayout(keyColumn(locale.translate(QStringLiteral("e2e_own_key")),
                            QStringLiteral("e2eOwnLabel"), m_ownArt, m_ownHex, this),
            2);
        column->addLayout(pair);
        auto *hint = new QLabel(locale.translate(QStringLiteral("e2e_compare_hint")), this);
        hint->setObjectName(QStringLiteral("e2eCompareHint"));
        hint->setWordWrap(true);
        hint->setFont(AppTheme::font(AppTheme::current().text().bodySmall));
        QPalette muted = hint->palette();
        muted.setColor(QPalette::WindowText, AppTheme::current().scheme().onSurfaceVariant);
        hint->setPalette(muted);
        column->addWidget(hint);
        setMaximumWidth(560);
    }

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *done = dialogButton(
        buttons, QStringLiteral("Готово"), QStringLiteral("done"), MaterialButton::Style::filled, this);
    connect(done, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this);
    });
}

QString KeyCompareDialog::keyHex(const QByteArray &key)
{
    QStringList pairs;
    pairs.reserve(key.size());
    for (const char byte : key)
        pairs.append(QStringLiteral("%1").arg(quint8(byte), 2, 16, QLatin1Char('0')).toUpper());
    return pairs.join(QLatin1Char(' '));
}
