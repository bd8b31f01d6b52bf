/*
 * Builds the form for the recovery phrase and runs the restore behind it. The restore button
 * starts confirm(), which passes the normalised phrase to the recovery service, reads the
 * resulting key text back from the secure store and closes the overlay with it. A refusal shows a
 * snack and leaves the form usable. cancel() closes without a value, which is how the awaiting
 * caller tells the two endings apart. m_restoring spans the suspended part of confirm() and keeps
 * a second restore from starting.
 */
#include "security/ui/phrase_restore_dialog.h"

#include "core/app/app_context.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/outlined_field.h"
#include "core/ui/widgets/themed_label.h"
#include "platform/secure_store.h"
#include "security/e2ee_manager.h"
#include "security/key_recovery_service.h"
#include "security/security_log.h"
#include "security/security_services.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

PhraseRestoreDialog::PhraseRestoreDialog(AppContext *context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("phraseRestoreDialog"));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Восстановление из фразы"), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(AppTheme::font(theme.text().headlineSmall));
    column->addWidget(title);

    column->addWidget(themedLabel(QStringLiteral("Введите вашу секретную фразу из 12 слов (через пробел):"),
        theme.text().bodyMedium, c.onSurfaceVariant, this));

    auto *caption = new QLabel(QStringLiteral("Секретная фраза"), this);
    TextStyle captionStyle = theme.text().labelMedium;
    caption->setFont(AppTheme::font(captionStyle));
    setTextColor(caption, c.primary);
    column->addWidget(caption);

    m_field = new QPlainTextEdit(this);
    m_field->setObjectName(QStringLiteral("phraseField"));
    m_field->setAccessibleName(QStringLiteral("Секретная фраза"));
    m_field->setFont(AppTheme::font(theme.text().bodyLarge));
    // Without this, Tab would insert a tab character into the phrase instead of moving on to the
    // buttons.
    m_field->setTabChangesFocus(true);
    const QFontMetrics fm(m_field->font());
    // Room for three lines of text plus 14 pixels: a line spacing of 20 gives 3 * 20 + 14 = 74.
    m_field->setFixedHeight(fm.lineSpacing() * 3 + 14);
    column->addWidget(new OutlinedField(m_field, this));
    column->addSpacing(4);

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *cancelButton = dialogButton(
        buttons, QStringLiteral("Отмена"), QStringLiteral("cancelButton"), MaterialButton::Style::text, this);
    connect(cancelButton, &QAbstractButton::clicked, this, &PhraseRestoreDialog::cancel);
    m_restoreButton = dialogButton(buttons, QStringLiteral("Восстановить"), QStringLiteral("restoreButton"),
        MaterialButton::Style::filled, this);
    // A click handler cannot await, so the task is detached. confirm() is a member coroutine and
    // its frame holds the dialog pointer itself, not the lambda's capture.
    connect(m_restoreButton, &QAbstractButton::clicked, this,
        [this] { detach(confirm(), QStringLiteral("PhraseRestoreDialog: restoring")); });
    setMinimumWidth(420);
}

void PhraseRestoreDialog::cancel()
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this);
}

QCoro::Task<void> PhraseRestoreDialog::confirm()
{
    // Case and outer blanks do not matter: "  Word One " becomes "word one". Blanks between the
    // words are passed on as typed.
    const QString phrase = m_field->toPlainText().trimmed().toLower();
    if (phrase.isEmpty() || m_restoring)
        co_return;
    // Set before the first co_await; a second click during the restore then returns at the check
    // above.
    m_restoring = true;
    m_restoreButton->setBusy(true);
    const LifeGuard guard(this);
    // The dialog may be closed while the key is stored; the context outlives it.
    AppContext *context = m_context;
    std::optional<QString> keyText;
    bool refused = false;
    try {
        co_await keyRecovery(*context).restoreFromPhrase(phrase);
        keyText = co_await context->secureStore().read(QLatin1String(E2eeManager::kPrivateKeyEntry));
        // A restore that ran through but left no stored entry counts as refused too, so keyText
        // holds a value whenever refused is false.
        refused = !keyText;
    } catch (const std::exception &e) {
        qCWarning(lcSecurity).noquote()
            << "PhraseRestoreDialog: the phrase was not accepted:" << QString::fromUtf8(e.what());
        refused = true;
    }
    // Members may be touched only after this check, since the dialog can go away during either
    // await. The outcome is then dropped without a snack.
    if (!guard.alive())
        co_return;
    m_restoring = false;
    m_restoreButton->setBusy(false);
    if (refused) {
        showSnack(this, QStringLiteral("Неверная или поврежденная фраза"), true);
        co_return;
    }
    // The dereference relies on the refused branch having returned above.
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this, *keyText);
}
