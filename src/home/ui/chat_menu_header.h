#pragma once

#include <QString>
#include <QWidget>

class AppContext;

// The top of a row menu, under the sheet's own drag handle: the chat's
// 44 x 44 avatar beside its name (bold) and a subtitle, and a divider under them. The
// picture comes through the image cache; without one, or when it fails,
// `fallbackIcon` in a circle, or the name's letter avatar when that is 0.
// Names are the server's text: drawn, elided, never read as markup.
class ChatMenuHeader : public QWidget
{
    Q_OBJECT
public:
    ChatMenuHeader(AppContext &context, const QString &name, const QString &avatarUrl, const QString &subtitle,
        char16_t fallbackIcon, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    const QString &subtitle() const { return m_subtitle; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppContext &m_context;
    QString m_name;
    QString m_avatarUrl;
    QString m_subtitle;
    char16_t m_fallbackIcon;
};
