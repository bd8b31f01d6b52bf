#pragma once

#include <QWidget>

class QAbstractButton;

// The centred view of a page with nothing to list: an icon in a tinted
// circle that pops in, a bold title, a smaller message and, when given, an
// action button below a larger gap. The error view of the lists is one too.
class EmptyState : public QWidget
{
    Q_OBJECT
public:
    // No action when actionLabel is empty.
    EmptyState(char16_t icon, const QString &title, const QString &message, const QString &actionLabel = {},
        QWidget *parent = nullptr);

    QString title() const;
    QString message() const;
    // The action button, or nullptr.
    QAbstractButton *actionButton() const { return m_action; }

    static constexpr int kPopInMs = 400;

Q_SIGNALS:
    void actionTriggered();

private:
    QAbstractButton *m_action = nullptr;
};
