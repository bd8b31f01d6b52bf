/*
 * Builds the poll form and hands what was typed to the chat as a poll. The option list, the quiz
 * flag and the marked index live in members, and the option rows are thrown away and built again
 * from them whenever a row is added, removed or marked or the quiz mode changes. Typed option text
 * is therefore written back to the list as it changes. Sending checks the input first, then closes
 * the overlay and leaves the request to a coroutine that works without the editor.
 */
#include "conversation/ui/composer/poll_editor.h"

#include "conversation/chat_provider.h"
#include "conversation/ui/composer/sheet_header.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/clear_layout.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/icon_button.h"
#include "core/ui/widgets/material_button.h"
#include "core/ui/widgets/material_switch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kMaxWidth = 400;
constexpr int kMaxHeight = 380;

// Takes its arguments by value because the request can outlast the editor that started it, and a
// reference would dangle after the first suspension. The two QPointers turn null when the chat or
// the host widget is destroyed.
QCoro::Task<void> sendPoll(
    QPointer<ChatProvider> chat, QPointer<QWidget> host, PollEditor::Poll poll, bool isAnonymous, bool isQuiz)
{
    if (!chat)
        co_return;
    try {
        co_await chat->sendPoll(poll.question, poll.options, isAnonymous, isQuiz, poll.correctId);
    } catch (const std::exception &error) {
        // The host is checked only now, after the await, since it may have been destroyed while
        // the request was running.
        if (host)
            showSnack(host,
                QStringLiteral("Не удалось отправить опрос: %1").arg(QString::fromUtf8(error.what())), true);
        // Showing the snack does not settle the error: it goes on to whoever runs the task.
        throw;
    }
}

} // namespace

// Works on plain values and touches no widget, so the rules for a complete poll can be checked
// without building the form.
std::optional<PollEditor::Poll> PollEditor::pollToSend(
    const QString &question, const QStringList &optionTexts, bool isQuiz, int correctIndex)
{
    Poll poll;
    poll.question = question.trimmed();
    for (int i = 0; i < optionTexts.size(); ++i) {
        const QString text = optionTexts.at(i).trimmed();
        if (text.isEmpty())
            continue;
        // Read before the append, so the current size is the position this option is about to
        // take. With the texts "A", "", "B" and index 2 marked, the blank one is skipped, the size
        // is 1 when "B" is reached, and the correct id becomes 1.
        if (isQuiz && i == correctIndex)
            poll.correctId = int(poll.options.size());
        poll.options.append(text);
    }
    // Both were trimmed above, so a question or an option made only of spaces counts as missing.
    if (poll.question.isEmpty() || poll.options.size() < 2)
        return std::nullopt;
    return poll;
}

PollEditor::PollEditor(ChatProvider &chat, QWidget *host, QWidget *parent)
    : QWidget(parent)
    , m_chat(&chat)
    , m_host(host)
{
    setObjectName(QStringLiteral("pollEditor"));
    const AppTheme &theme = AppTheme::current();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 12);
    outer->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Создать опрос"), this);
    title->setFont(AppTheme::font(theme.text().headlineSmall));
    outer->addWidget(title);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setMaximumWidth(kMaxWidth);
    // Equal minimum and maximum fix the height, so added options scroll inside the dialog instead
    // of making it grow.
    scroll->setMinimumHeight(kMaxHeight);
    scroll->setMaximumHeight(kMaxHeight);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(8);

    m_question = new FormTextField(content);
    m_question->setObjectName(QStringLiteral("question"));
    m_question->setLabel(QStringLiteral("Вопрос"));
    column->addWidget(m_question);

    auto *switches = new QHBoxLayout;
    // Sets the starting state before the toggled handlers below are connected, so building the
    // form gives no haptic tap.
    const auto addSwitch = [&](const QString &label, bool on, const char *name) {
        auto *toggle = new MaterialSwitch(content);
        toggle->setObjectName(QLatin1String(name));
        toggle->setChecked(on);
        switches->addWidget(toggle);
        switches->addWidget(new QLabel(label, content));
        switches->addSpacing(12);
        return toggle;
    };
    m_anonymous = addSwitch(QStringLiteral("Анонимно"), m_isAnonymous, "anonymous");
    m_quiz = addSwitch(QStringLiteral("Викторина"), m_isQuiz, "quiz");
    switches->addStretch(1);
    column->addLayout(switches);
    connect(m_anonymous, &QAbstractButton::toggled, this, [this](bool on) {
        detach(hapticTap(), QStringLiteral("PollEditor: tap"));
        m_isAnonymous = on;
    });
    connect(m_quiz, &QAbstractButton::toggled, this, [this](bool on) {
        detach(hapticTap(), QStringLiteral("PollEditor: tap"));
        m_isQuiz = on;
        // The index is -1 only until quiz mode is first turned on. Turning the mode off keeps it,
        // so the same number is marked when the mode comes back.
        if (on && m_correctIndex == -1)
            m_correctIndex = 0;
        // The radio buttons exist only in quiz mode, so the rows have to be made again in both
        // directions.
        rebuildOptions();
    });

    auto *line = new QFrame(content);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1").arg(theme.scheme().outlineVariant.name()));
    column->addWidget(line);
    m_optionRows = new QVBoxLayout;
    m_optionRows->setSpacing(6);
    column->addLayout(m_optionRows);
    auto *addOption
        = new MaterialButton(QStringLiteral("Добавить вариант"), MaterialButton::Style::text, content);
    addOption->setObjectName(QStringLiteral("addOption"));
    addOption->setIconGlyph(MaterialIcons::add);
    connect(addOption, &QAbstractButton::clicked, this, [this] {
        detach(hapticTap(), QStringLiteral("PollEditor: tap"));
        m_options.append(QString());
        rebuildOptions();
    });
    column->addWidget(addOption, 0, Qt::AlignLeft);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    QHBoxLayout *actions = dialogButtonRow(outer);
    MaterialButton *cancel = dialogButton(
        actions, QStringLiteral("Отмена"), QStringLiteral("cancel"), MaterialButton::Style::text, this);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        detach(hapticTap(), QStringLiteral("PollEditor: tap"));
        closeComposerOverlay(this);
    });
    MaterialButton *sendButton = dialogButton(
        actions, QStringLiteral("Отправить"), QStringLiteral("send"), MaterialButton::Style::filled, this);
    connect(sendButton, &QAbstractButton::clicked, this, &PollEditor::send);
    // Has to come after the question field and the row layout are created, as it uses both.
    rebuildOptions();
}

// Makes the rows and m_optionFields anew from m_options; pointers taken earlier from
// optionFields() no longer belong to the form. The radio and remove buttons call this from their
// own click, so the sender is among the widgets being cleared.
void PollEditor::rebuildOptions()
{
    clearLayout(m_optionRows);
    m_optionFields.clear();
    // The scroll area's content widget is not kept in a member; it is reached as the question
    // field's parent.
    QWidget *content = m_question->parentWidget();
    for (int i = 0; i < m_options.size(); ++i) {
        // One widget a row, so that a rebuild takes the whole row away at once.
        auto *rowWidget = new QWidget(content);
        auto *row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        if (m_isQuiz) {
            auto *radio = new QRadioButton(rowWidget);
            radio->setObjectName(QStringLiteral("correctOption"));
            // The single choice comes from m_correctIndex, not from Qt's grouping. A click on the
            // marked button would clear it, but the rebuild that follows checks it again.
            radio->setAutoExclusive(false);
            radio->setChecked(i == m_correctIndex);
            connect(radio, &QRadioButton::clicked, this, [this, i] {
                detach(hapticTap(), QStringLiteral("PollEditor: tap"));
                m_correctIndex = i;
                rebuildOptions();
            });
            row->addWidget(radio);
        }
        auto *field = new FormTextField(rowWidget);
        field->setObjectName(QStringLiteral("option"));
        field->setLabel(QStringLiteral("Вариант %1").arg(i + 1));
        field->setText(m_options.at(i));
        // Connected after setText, so restoring the text does not write it back. The captured
        // index stays right because each change of the list's length rebuilds the rows; the bounds
        // check covers a field that still emits after the list has shrunk.
        connect(field->editor(), &QLineEdit::textChanged, this, [this, i](const QString &text) {
            if (i < m_options.size())
                m_options[i] = text;
        });
        m_optionFields.append(field);
        row->addWidget(field, 1);
        // With two options left there is no remove button, so the list never gets shorter than the
        // two it starts with.
        if (m_options.size() > 2) {
            auto *remove = new IconButton(MaterialIcons::removeCircleOutline, rowWidget);
            remove->setObjectName(QStringLiteral("removeOption"));
            remove->setColor(AppTheme::current().scheme().error);
            connect(remove, &QAbstractButton::clicked, this, [this, i] {
                detach(hapticTap(), QStringLiteral("PollEditor: tap"));
                // The marked number stays as it is, as the user set it.
                m_options.removeAt(i);
                rebuildOptions();
            });
            row->addWidget(remove);
        }
        m_optionRows->addWidget(rowWidget);
    }
}

void PollEditor::send()
{
    const std::optional<Poll> poll = pollToSend(m_question->text(), m_options, m_isQuiz, m_correctIndex);
    if (!poll) {
        detach(hapticAlert(), QStringLiteral("PollEditor: alert"));
        return;
    }
    // The members are still read after this call, so closing must not delete the editor at once.
    closeComposerOverlay(this);
    detach(sendPoll(m_chat, m_host, *poll, m_isAnonymous, m_isQuiz), QStringLiteral("PollEditor: send"));
    // This pulse confirms that the sending was started; it is not tied to the outcome of the
    // request.
    detach(hapticConfirm(), QStringLiteral("PollEditor: pulse"));
}
