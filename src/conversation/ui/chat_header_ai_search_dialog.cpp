/*
 * Builds the question dialog and keeps it in step with the chat's AI search. The search button
 * starts a search on the provider and does not wait for its result. The provider's changed signal
 * then runs one local function that shows the progress row, the answer panel or neither, and fits
 * the scroll area to the text. The close button clears the search state and asks the navigator to
 * take the dialog down. The chat is held weakly throughout, so both buttons still work as clicks
 * once it is gone.
 */
#include "conversation/ui/chat_header_ai_search_dialog.h"

#include "conversation/chat_provider.h"
#include "conversation/ui/chat_header_style.h"
#include "core/async/detach.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/dialog_heading.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/progress_ring.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using ChatHeaderStyle::pulse;

// A window 400 wide gives 304 (400 - 96), and from 536 upwards the width stays at 440. The width
// is fixed here once and does not follow a later resize of the window.
ChatHeaderAiSearchDialog::ChatHeaderAiSearchDialog(ChatProvider &chatProvider, int windowWidth)
{
    // The buttons and the answer may outlive the chat.
    const QPointer<ChatProvider> chat = &chatProvider;
    QWidget *dialog = this;
    const AppTheme &theme = AppTheme::current();
    dialog->setObjectName(QStringLiteral("aiSearchDialog"));
    // Inside the dialog frame's margins and its distance from the window's
    // edges (24 each), or it is cut off on a narrow window.
    dialog->setFixedWidth(qMin(440, qMin(qRound(0.9 * windowWidth), windowWidth - 96)));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);
    addDialogHeading(column, MaterialIcons::autoAwesome, QColor::fromRgba(ChatHeaderStyle::kAiPurple),
        QStringLiteral("Умный ИИ-поиск"), dialog);

    auto *scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget() below hands it to the scroll area, which owns it
    // from then on.
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(12);
    auto *question = new QLineEdit(body);
    question->setObjectName(QStringLiteral("aiQuestion"));
    question->setPlaceholderText(QStringLiteral("Например: О чём мы договорились вчера?"));
    // Takes the focus on a click but is left out of the Tab order.
    question->setFocusPolicy(Qt::ClickFocus);
    bodyColumn->addWidget(question);

    auto *progress = new QWidget(body);
    progress->setObjectName(QStringLiteral("aiProgress"));
    auto *progressRow = new QHBoxLayout(progress);
    progressRow->setContentsMargins(0, 8, 0, 8);
    progressRow->addWidget(new ProgressRing(20, progress));
    progressRow->addWidget(new QLabel(QStringLiteral("Поиск и анализ сообщений..."), progress), 1);
    bodyColumn->addWidget(progress);

    auto *answerPanel = new QFrame(body);
    answerPanel->setObjectName(QStringLiteral("aiAnswerPanel"));
    answerPanel->setStyleSheet(QStringLiteral("QFrame#aiAnswerPanel { background: %1; border-radius: 12px; }")
                                   .arg(theme.scheme().surfaceContainerHighest.name()));
    auto *answerColumn = new QVBoxLayout(answerPanel);
    answerColumn->setContentsMargins(12, 12, 12, 12);
    auto *heading = new QLabel(QStringLiteral("Ответ ИИ-помощника"), answerPanel);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    answerColumn->addWidget(heading);
    auto *answer = new QLabel(answerPanel);
    answer->setObjectName(QStringLiteral("aiAnswer"));
    answer->setWordWrap(true);
    answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    answerColumn->addWidget(answer);
    bodyColumn->addWidget(answerPanel);
    bodyColumn->addStretch();
    scroll->setWidget(body);
    // The dialog's own surface shows through, not a box of the window colour
    // around the answer's rounded panel, which stands one tone above it.
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    // Brings the dialog into line with the chat and may run any number of times. A running search
    // hides an earlier answer, and with neither a search nor an answer both parts stay hidden. The
    // text is set before the height is measured, or the area would be sized for the previous
    // answer.
    const auto follow = [chat, progress, answerPanel, answer, scroll, body] {
        if (!chat)
            return;
        const bool searching = chat->aiSearching();
        progress->setVisible(searching);
        const bool hasAnswer = !searching && chat->aiAnswer().has_value();
        // Worked out before the label and the panel are touched, since it compares the new answer
        // with what they still show. A notification about something else, such as a new message,
        // finds the same text in a visible panel and does not start the fade again.
        const bool appearing = hasAnswer && (answerPanel->isHidden() || answer->text() != *chat->aiAnswer());
        answer->setText(hasAnswer ? *chat->aiAnswer() : QString());
        answerPanel->setVisible(hasAnswer);
        if (appearing)
            ChatHeaderStyle::fadeSlideIn(answerPanel, 250, 0);
        // A scroll area keeps the size its content had when first shown:
        // it grows with the answer (the dialog with it), up to half the
        // window, and scrolls beyond.
        const int width = scroll->viewport()->width();
        const int height
            = body->hasHeightForWidth() ? body->heightForWidth(width) : body->sizeHint().height();
        // Half the window is the ceiling: in a window 800 high, a body of 300 gets 300 and one of
        // 900 gets 400 and scrolls.
        scroll->setMinimumHeight(qMin(height, scroll->window()->height() / 2));
    };
    // The panel is the connection's context, so the connection ends with it and the raw widget
    // pointers in the lambda are not used after the dialog is gone.
    connect(chat.data(), &ChatProvider::changed, answerPanel, follow);
    // Run once by hand for the state the chat is in already, as a search may be running or
    // answered before the dialog opens.
    follow();

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *close = dialogButton(
        buttons, QStringLiteral("Закрыть"), QStringLiteral("close"), MaterialButton::Style::text, dialog);
    MaterialButton *search = dialogButton(
        buttons, QStringLiteral("Искать"), QStringLiteral("search"), MaterialButton::Style::filled, dialog);
    // The overlay is closed even when the chat no longer exists; only the clearing depends on it.
    connect(close, &QAbstractButton::clicked, dialog, [chat, dialog] {
        pulse();
        if (chat)
            chat->clearAiSearch();
        if (Navigator *n = Navigator::of(dialog))
            n->closeOverlay(dialog);
    });
    // A question of nothing but blanks starts no search. The dialog stays open, and the outcome
    // arrives through the changed signal.
    connect(search, &QAbstractButton::clicked, dialog, [chat, question] {
        pulse();
        const QString text = question->text().trimmed();
        if (chat && !text.isEmpty())
            detach(chat->aiSearch(text), QStringLiteral("ChatHeader: AI search"));
    });
}
