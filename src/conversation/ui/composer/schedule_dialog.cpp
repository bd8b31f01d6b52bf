/*
 * Lets the user choose how a message is to be delayed and closes the overlay with that choice; it
 * sends nothing itself. The result is one of two marker strings, for picking a date or for sending
 * silently, or a QDateTime computed from the three delay fields. The opener can tell the cases
 * apart by the value's type and text. The current time comes from the clock passed in, which has
 * to outlive the dialog.
 */
#include "conversation/ui/composer/schedule_dialog.h"

#include "conversation/ui/composer/sheet_header.h"
#include "core/async/clock.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/dialog_heading.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/material_button.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// The leading FF is the alpha, which fromRgba() keeps; without it the accent would be fully
// transparent.
constexpr QRgb kOrange = 0xFFFF9800;
// Seconds in an hour, a minute and a second, in the order in which relativeMoment() takes its
// texts.
constexpr qint64 kFactors[] = { 3600, 60, 1 };
} // namespace

ScheduleDialog::ScheduleDialog(Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("scheduleDialog"));
    const AppTheme &theme = AppTheme::current();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 16);
    outer->setSpacing(12);

    addDialogHeading(outer, MaterialIcons::schedule, theme.scheme().primary,
        QStringLiteral("Запланировать отправку"), this);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const auto text = [&](const QString &line) {
        auto *label = new QLabel(line, content);
        label->setWordWrap(true);
        column->addWidget(label);
    };
    text(QStringLiteral("Выберите тип отложенной отправки сообщения:"));
    auto *pick = new MaterialButton(
        QStringLiteral("Выбрать дату и время"), MaterialButton::Style::outlined, content);
    pick->setObjectName(QStringLiteral("pickDateTime"));
    pick->setIconGlyph(MaterialIcons::calendarToday);
    connect(pick, &QAbstractButton::clicked, this, [this] {
        // Without a navigator around the dialog the click does nothing.
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this, QString::fromLatin1(kPickDateTime));
    });
    column->addWidget(pick);
    auto *silent
        = new MaterialButton(QStringLiteral("Отправить без звука"), MaterialButton::Style::outlined, content);
    silent->setObjectName(QStringLiteral("sendSilent"));
    silent->setIconGlyph(MaterialIcons::notificationsOff);
    silent->setAccentColor(QColor::fromRgba(kOrange));
    connect(silent, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->closeOverlay(this, QString::fromLatin1(kSilent));
    });
    column->addWidget(silent);
    auto *line = new QFrame(content);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1").arg(theme.scheme().outlineVariant.name()));
    column->addWidget(line);
    text(QStringLiteral("Или задать относительную задержку:"));
    auto *fields = new QHBoxLayout;
    const QString labels[] = { QStringLiteral("Часы"), QStringLiteral("Минуты"), QStringLiteral("Секунды") };
    const QString initial[] = { QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("10") };
    const char *names[] = { "hours", "minutes", "seconds" };
    // The index order of hours, minutes, seconds is the one schedule() relies on when it reads
    // m_fields.
    for (int i = 0; i < 3; ++i) {
        auto *field = new FormTextField(content);
        field->setObjectName(QLatin1String(names[i]));
        field->setLabel(labels[i]);
        field->setText(initial[i]);
        // Keeps out signs and letters but accepts an empty field and any number of digits, so
        // blank and huge values still reach the parsing below.
        field->editor()->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
        field->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
        // Submitting any of the fields does the same as the button.
        connect(field, &FormTextField::submitted, this, &ScheduleDialog::schedule);
        m_fields[i] = field;
        fields->addWidget(field);
    }
    column->addLayout(fields);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    QHBoxLayout *actions = dialogButtonRow(outer);
    MaterialButton *cancel = dialogButton(
        actions, QStringLiteral("Отмена"), QStringLiteral("cancel"), MaterialButton::Style::text, this);
    connect(cancel, &QAbstractButton::clicked, this, [this] { closeComposerOverlay(this); });
    MaterialButton *schedule = dialogButton(actions, QStringLiteral("Запланировать"),
        QStringLiteral("schedule"), MaterialButton::Style::filled, this);
    connect(schedule, &QAbstractButton::clicked, this, &ScheduleDialog::schedule);
    setMinimumHeight(460);
}

// Anything that does not parse counts as 0, including a blank field and a number beyond 64 bits,
// for which toLongLong() reports failure.
qint64 ScheduleDialog::fieldValue(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// The end of the last year with four digits, in local time; it is the upper limit for a relative
// delay.
QDateTime ScheduleDialog::lastMoment()
{
    return QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59));
}

// Adds up the fields and leaves out one that is too large while keeping the others. "1", "30",
// "10" give 3600 + 1800 + 10 = 5410 seconds; with 99999999999999999 hours, "5" and "10", the hours
// overflow and 310 seconds remain.
std::optional<QDateTime> ScheduleDialog::relativeMoment(
    const QDateTime &now, const QString &hours, const QString &minutes, const QString &seconds)
{
    const QString texts[] = { hours, minutes, seconds };
    // Seconds still allowed before the last moment; never negative.
    const qint64 room = std::max<qint64>(0, now.secsTo(lastMoment()));
    qint64 delay = 0;
    for (int i = 0; i < 3; ++i) {
        qint64 part = 0;
        qint64 total = 0;
        // The checked builtins are needed because signed overflow is undefined in C++. Results go
        // to part and total first, so a rejected field leaves the delay unchanged, and the test
        // against room keeps the sum from passing the last moment.
        if (__builtin_mul_overflow(fieldValue(texts[i]), kFactors[i], &part) || part < 0
            || __builtin_add_overflow(delay, part, &total) || total > room)
            continue; // too large: the field counts as 0
        delay = total;
    }
    // Reached when the fields are blank or zero and also when each one was rejected, as happens if
    // now is already past the last moment.
    if (delay == 0)
        return std::nullopt;
    return now.addSecs(delay);
}

// The clock is read on confirming, so the delay counts from that point and not from when the
// dialog was opened.
void ScheduleDialog::schedule()
{
    const std::optional<QDateTime> moment
        = relativeMoment(m_clock.now(), m_fields[0]->text(), m_fields[1]->text(), m_fields[2]->text());
    // The dialog stays open, so the entry can be corrected.
    if (!moment) {
        showSnack(this, QStringLiteral("Укажите ненулевую задержку!"), true);
        return;
    }
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this, *moment);
}
