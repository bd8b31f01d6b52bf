#pragma once

#include <QDateTime>
#include <QWidget>

#include <array>
#include <optional>

class Clock;
class FormTextField;

// "Запланировать отправку": send at a picked date and time, send silently,
// or send after a relative delay typed as hours, minutes and seconds. It
// closes with what was chosen (see the k* results); a zero delay keeps it
// open with the snack "Укажите ненулевую задержку!".
class ScheduleDialog : public QWidget
{
    Q_OBJECT
public:
    ScheduleDialog(Clock &clock, QWidget *parent = nullptr);

    // Closing values besides a QDateTime (the moment of a relative delay).
    static constexpr char kPickDateTime[] = "pick_date_time";
    static constexpr char kSilent[] = "silent";

    FormTextField *hoursField() const { return m_fields[0]; }
    FormTextField *minutesField() const { return m_fields[1]; }
    FormTextField *secondsField() const { return m_fields[2]; }

    // A field's text, trimmed, as a 64-bit whole number; anything else, a
    // value too large for 64 bits among it, counts as 0.
    static qint64 fieldValue(const QString &text);
    // now plus the fields' delay (hours, minutes, seconds), computed with
    // overflow checks: a field whose part of the delay overflows, or takes the
    // moment past the last one the client can write, counts as 0. None when
    // the whole delay is 0.
    static std::optional<QDateTime> relativeMoment(
        const QDateTime &now, const QString &hours, const QString &minutes, const QString &seconds);
    // The last moment a scheduled send can name: its ISO-8601 text has a
    // four-digit year.
    static QDateTime lastMoment();

private:
    void schedule();

    Clock &m_clock;
    std::array<FormTextField *, 3> m_fields {};
};
