/*
 * Lays out the form for a new group or channel and ties its fields to a CreateGroupDialogView,
 * which holds the input and runs the request. Edits flow into that view through its setters, and
 * its changed signal comes back through onViewChanged() to set the create button and the password
 * field. The button and the name field's submitted signal both start submit(). On success the
 * dialog closes and the caller's callback runs; on failure a snack shows the error and the form
 * stays open.
 */
#include "groups/ui/create_group_dialog.h"

#include "core/app/app_context.h"
#include "core/app/locale_provider.h"
#include "core/async/detach.h"
#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/show_snack.h"
#include "core/ui/theme/app_theme.h"
#include "core/ui/theme/material_icons.h"
#include "core/ui/widgets/dialog_buttons.h"
#include "core/ui/widgets/dialog_heading.h"
#include "core/ui/widgets/form_text_field.h"
#include "core/ui/widgets/material_switch.h"
#include "core/ui/widgets/themed_label.h"
#include "groups/create_group_dialog_view.h"
#include "groups/ui/group_candidate_delegate.h"
#include "groups/ui/overlay_close_watch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

// Fields are initialised in the order the class declares them: the arguments are moved in first,
// the view then reads the users from m_arguments because the parameter has been emptied, and the
// model needs the finished view. Moving these declarations around would break that.
CreateGroupDialog::CreateGroupDialog(
    AppContext &context, CreateGroupDialogArguments arguments, qint64 myId, QWidget *parent)
    : QWidget(parent)
    , m_arguments(std::move(arguments))
    , m_view(new CreateGroupDialogView(context, myId, m_arguments.users, this))
    , m_model(new GroupCandidateModel(*m_view, this))
{
    setObjectName(QStringLiteral("createGroupDialog"));
    const AppTheme &theme = AppTheme::current();
    const ColorScheme &c = theme.scheme();
    const LocaleProvider &locale = context.locale();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    addDialogHeading(column, MaterialIcons::groupAdd, c.primary, locale.translate(QStringLiteral("create_group")), this);

    m_name = new FormTextField(this);
    m_name->setObjectName(QStringLiteral("groupName"));
    m_name->setLabel(locale.translate(QStringLiteral("group_name")));
    m_name->editor()->setPlaceholderText(locale.translate(QStringLiteral("example_team")));
    column->addWidget(m_name);
    // textChanged fires for typed text and for text set by code, so the view learns of both.
    connect(m_name->editor(), &QLineEdit::textChanged, m_view, &CreateGroupDialogView::setName);
    // This way in does not pass through the create button, so the button's disabled state does not
    // hold it back.
    connect(m_name, &FormTextField::submitted, this,
        [this] { detach(m_view->submit(), QStringLiteral("CreateGroupDialog: create")); });

    auto *channelRow = new QHBoxLayout;
    auto *channelText = new QVBoxLayout;
    channelText->setSpacing(2);
    channelText->addWidget(themedLabel(QStringLiteral("Сделать каналом"), theme.text().bodyLarge, c.onSurface, this));
    channelText->addWidget(themedLabel(
        QStringLiteral("Писать смогут только администраторы"), theme.text().bodySmall, c.onSurfaceVariant, this));
    channelRow->addLayout(channelText, 1);
    m_channel = new MaterialSwitch(this);
    m_channel->setObjectName(QStringLiteral("channelSwitch"));
    m_channel->setAccessibleName(QStringLiteral("Сделать каналом"));
    channelRow->addWidget(m_channel, 0, Qt::AlignVCenter);
    column->addLayout(channelRow);
    connect(m_channel, &QAbstractButton::toggled, m_view, &CreateGroupDialogView::setChannel);

    auto *methodRow = new QHBoxLayout;
    methodRow->addWidget(themedLabel(QStringLiteral("Способ входа:"), theme.text().bodyLarge, c.onSurface, this));
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("joinMethod"));
    // The label is what the user reads; the value travels as item data and is what setJoinMethod()
    // receives.
    for (const JoinMethodChoice &choice : CreateGroupDialogView::joinMethods())
        m_method->addItem(choice.label, choice.value);
    methodRow->addWidget(m_method, 1);
    column->addLayout(methodRow);
    // activated fires only for a choice made by the user. The first entry becomes current while
    // the box is filled, without a call to setJoinMethod(), so the view's starting method must be
    // that entry for the two to agree.
    connect(m_method, &QComboBox::activated, this,
        [this](int index) { m_view->setJoinMethod(m_method->itemData(index).toString()); });

    m_password = new FormTextField(this);
    m_password->setObjectName(QStringLiteral("joinPassword"));
    m_password->setLabel(QStringLiteral("Пароль для входа"));
    m_password->editor()->setEchoMode(QLineEdit::Password);
    column->addWidget(m_password);
    connect(m_password->editor(), &QLineEdit::textChanged, m_view, &CreateGroupDialogView::setPassword);

    column->addWidget(themedLabel(locale.translate(QStringLiteral("members")), theme.text().titleSmall, c.onSurfaceVariant, this));
    m_members = new QListView(this);
    m_members->setObjectName(QStringLiteral("memberList"));
    m_members->setFrameShape(QFrame::NoFrame);
    // Holds because GroupCandidateDelegate gives its rows one fixed height; the view then measures
    // a single row.
    m_members->setUniformItemSizes(true);
    m_members->setMouseTracking(true);
    // Membership is the model's check state, which the delegate writes, so the view's own
    // selection is not used.
    m_members->setSelectionMode(QAbstractItemView::NoSelection);
    m_members->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_members->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_members->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_members->viewport()->setAutoFillBackground(false);
    m_members->setItemDelegate(new GroupCandidateDelegate(m_members));
    m_members->setModel(m_model);
    column->addWidget(m_members, 1);

    QHBoxLayout *buttons = dialogButtonRow(column);
    MaterialButton *byCode = dialogButton(
        buttons, QStringLiteral("Вступить по коду"), QStringLiteral("joinByCode"), MaterialButton::Style::text, this);
    MaterialButton *cancel = dialogButton(buttons, locale.translate(QStringLiteral("cancel")),
        QStringLiteral("cancel"), MaterialButton::Style::text, this);
    // Kept in a field because the button's text is emptied while a request runs and has to be put
    // back afterwards.
    m_createLabel = locale.translate(QStringLiteral("create"));
    m_create = dialogButton(buttons, m_createLabel, QStringLiteral("create"), MaterialButton::Style::filled, this);
    // Fixes the width while the label is present, so the button does not shrink when its text is
    // emptied.
    m_create->setMinimumWidth(m_create->sizeHint().width());
    connect(byCode, &QAbstractButton::clicked, this, &CreateGroupDialog::joinByCode);
    connect(cancel, &QAbstractButton::clicked, this, &CreateGroupDialog::closeDialog);
    connect(m_create, &QAbstractButton::clicked, this,
        [this] { detach(m_view->submit(), QStringLiteral("CreateGroupDialog: create")); });

    connect(m_view, &CreateGroupDialogView::changed, this, &CreateGroupDialog::onViewChanged);
    connect(m_view, &CreateGroupDialogView::created, this, &CreateGroupDialog::onCreated);
    connect(m_view, &CreateGroupDialogView::failed, this, [this](const QString &error) {
        showSnack(this, QStringLiteral("Ошибка при создании: ") + error, true);
    });
    setMinimumSize(280, 360);
    // No changed signal has arrived yet, so the first state of the button and the password field
    // is set by hand.
    onViewChanged();
}

QSize CreateGroupDialog::sizeHint() const
{
    return { kWidth, kHeight };
}

QSize CreateGroupDialog::minimumSizeHint() const
{
    // Reports the 280 x 360 set in the constructor instead of a minimum worked out from the
    // layout.
    return minimumSize();
}

void CreateGroupDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown; once a navigator has been found, later
    // ones must not add another watch.
    if (m_watching)
        return;
    // Looked up on showing, since the dialog need not be inside a navigator when it is
    // constructed. If none is found the flag stays false and the next show tries again.
    m_watching = Navigator::of(this) != nullptr;
    watchOverlayClose(this, [view = m_view] { view->dispose(); });
}

void CreateGroupDialog::onViewChanged()
{
    m_create->setEnabled(m_view->canCreate());
    m_create->setBusy(m_view->isBusy());
    m_create->setText(m_view->isBusy() ? QString() : m_createLabel);
    // Hiding the field does not clear it: a password typed before switching to another method is
    // there again on switching back.
    m_password->setVisible(m_view->needsPassword());
}

void CreateGroupDialog::closeDialog()
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->closeOverlay(this);
}

void CreateGroupDialog::onCreated(bool isChannel)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    // Copied before closing, because the dialog and its m_arguments may not outlive
    // closeOverlay(). For the same reason the snack is shown on the navigator's host and not on
    // this widget.
    const std::function<void()> onCompleted = m_arguments.onCompleted;
    navigator->closeOverlay(this);
    showSuccessSnack(navigator->host(),
        isChannel ? QStringLiteral("Канал успешно создан!") : QStringLiteral("Группа успешно создана!"));
    if (onCompleted)
        onCompleted();
}

void CreateGroupDialog::joinByCode()
{
    // Copied for the same reason as in onCreated(). Here the callback runs even without a
    // navigator, as closeDialog() then simply does nothing.
    const std::function<void()> onJoinByCode = m_arguments.onJoinByCode;
    closeDialog();
    if (onJoinByCode)
        onJoinByCode();
}
