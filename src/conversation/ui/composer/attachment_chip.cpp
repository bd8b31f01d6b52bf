/*
 * Shows one pending attachment with its icon, name, upload state and two buttons. The constructor
 * builds the widgets and ties the buttons to the caller's callbacks; setAttachment() then fills
 * everything from the values it is given, so it has to be called again whenever the progress or
 * the paused flag changes. A click on pause only reports to its callback: the button's icon
 * changes with the next setAttachment().
 */
#include "conversation/ui/composer/attachment_chip.h"

#include "conversation/pending_attachment.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/icon_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

AttachmentChip::AttachmentChip(
    std::function<void()> onPauseToggled, std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_name(new QLabel(this))
    , m_status(new QLabel(this))
    , m_progress(new QProgressBar(this))
    , m_pause(new IconButton(MaterialIcons::pause, this))
    , m_remove(new IconButton(MaterialIcons::close, this))
{
    setObjectName(QStringLiteral("attachmentChip"));
    m_name->setObjectName(QStringLiteral("attachmentName"));
    m_status->setObjectName(QStringLiteral("attachmentStatus"));
    m_pause->setObjectName(QStringLiteral("pauseUpload"));
    m_remove->setObjectName(QStringLiteral("removeAttachment"));
    // Without focus, a click on either button leaves the keyboard where it was, for example in a
    // text editor.
    m_pause->setFocusPolicy(Qt::NoFocus);
    m_remove->setFocusPolicy(Qt::NoFocus);
    m_icon->setFont(AppTheme::iconFont(28));
    m_icon->setFixedWidth(36);
    m_name->setWordWrap(true);
    // Word wrap alone would let a long name grow the chip. The height is capped at two lines, and
    // the tooltip holds the full path.
    m_name->setMaximumHeight(m_name->fontMetrics().lineSpacing() * 2 + 2);
    // A thousand steps move the bar more finely than whole percents would: a progress of 0.4567
    // fills 456 steps while the text says 45%.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    connect(m_pause, &IconButton::clicked, this, [onPauseToggled = std::move(onPauseToggled)] {
        if (onPauseToggled)
            onPauseToggled();
    });
    connect(m_remove, &IconButton::clicked, this, [onRemove = std::move(onRemove)] {
        if (onRemove)
            onRemove();
    });

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_name);
    texts->addWidget(m_progress);
    texts->addWidget(m_status);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 4, 6);
    row->setSpacing(10);
    row->addWidget(m_icon);
    row->addLayout(texts, 1);
    row->addWidget(m_pause);
    row->addWidget(m_remove);
}

QString AttachmentChip::sizeLine(qint64 sizeBytes)
{
    // A megabyte here is 1024 * 1024 bytes, so 1572864 bytes read as 1.50.
    return QStringLiteral("Добавлен в черновик (") + QString::number(double(sizeBytes) / 1048576.0, 'f', 2)
        + QStringLiteral(" МБ)");
}

QString AttachmentChip::percentText(double progress)
{
    // Rounding down keeps "100%" back until the progress reaches 1: 0.996 gives 99. The clamp
    // comes first, so -0.2 gives 0% and 1.7 gives 100%.
    const double percent = std::floor(std::clamp(progress, 0.0, 1.0) * 100.0);
    return QString::number(int(percent)) + QLatin1Char('%');
}

QString AttachmentChip::statusText() const
{
    return m_status->text();
}

void AttachmentChip::setAttachment(const PendingAttachment &attachment)
{
    const ColorScheme &scheme = AppTheme::current().scheme();
    char16_t icon = MaterialIcons::insertDriveFile;
    if (attachment.messageType == QLatin1String("video"))
        icon = MaterialIcons::movie;
    else if (attachment.messageType == QLatin1String("sticker"))
        icon = MaterialIcons::insertEmoticon;
    m_icon->setText(QString(QChar(icon)));
    m_icon->setStyleSheet(QStringLiteral("color: %1").arg(scheme.primary.name()));
    // The last part of a path or an address, whichever separator it uses.
    QString name = attachment.file;
    // lastIndexOf() gives -1 for a missing separator, so the later of the two wins:
    // "C:\docs/a.txt" is cut after index 7 to "a.txt". With neither present, mid(0) keeps the
    // whole name.
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(slash + 1);
    m_name->setText(name);
    m_name->setToolTip(attachment.file);
    m_progress->setVisible(attachment.uploading);
    m_progress->setValue(int(std::clamp(attachment.progress, 0.0, 1.0) * 1000));
    // Only the uploading flag picks the text: a paused attachment that is not marked as uploading
    // shows its size and no bar, yet keeps its button for resuming.
    m_status->setText(
        attachment.uploading ? percentText(attachment.progress) : sizeLine(attachment.sizeBytes));
    m_pause->setVisible(attachment.uploading || attachment.paused);
    m_pause->setCodePoint(attachment.paused ? MaterialIcons::playArrow : MaterialIcons::pause);
    m_pause->setToolTip(attachment.paused ? QStringLiteral("Продолжить") : QStringLiteral("Пауза"));
}
