/*
 * Stacks three pages in one widget, a progress ring, a list and a grey line of text, with one in
 * front at a time. The rows and their painting come from the model and delegate that the caller
 * passes in. The ring is added first, so it is what shows until the caller says otherwise. Nothing
 * here watches the model, so the caller has to call showState whenever loading ends or the list
 * becomes empty.
 */
#include "groups/ui/group_sheet_body.h"

#include "core/ui/theme/app_theme.h"
#include "core/ui/widgets/progress_ring.h"
#include "core/ui/widgets/themed_label.h"
#include "groups/ui/group_sheet_style.h"

#include <QLabel>
#include <QListView>
#include <QStackedLayout>
#include <QVBoxLayout>

GroupSheetBody::GroupSheetBody(QAbstractItemModel *model, QAbstractItemDelegate *delegate, const QString &listName,
    const QString &emptyText, const QString &emptyName, QWidget *parent)
    : QWidget(parent)
{
    const AppTheme &theme = AppTheme::current();
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_loading = new QWidget(this);
    auto *loading = new QVBoxLayout(m_loading);
    auto *ring = new ProgressRing(36, m_loading);
    ring->setObjectName(QStringLiteral("sheetProgress"));
    loading->addWidget(ring, 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);

    m_list = new QListView(this);
    m_list->setObjectName(listName);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    // The view measures one row and uses that size for the rest, so the delegate must give the
    // same height for every row.
    m_list->setUniformItemSizes(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // Neither setModel nor setItemDelegate takes ownership, so the caller keeps both objects alive
    // while the list is in use.
    m_list->setModel(model);
    m_list->setItemDelegate(delegate);
    m_stack->addWidget(m_list);

    // Plain text: nothing the server sends ends up here, but the label
    // should never guess.
    m_empty = themedLabel(emptyText, theme.text().bodyLarge, GroupSheetStyle::grey(), this);
    m_empty->setObjectName(emptyName);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_empty);
}

void GroupSheetBody::showState(bool loading, bool empty)
{
    // Loading wins over empty: showState(true, true) shows the ring. The cast is there because a
    // label pointer and a list pointer have no common type for the conditional to settle on.
    m_stack->setCurrentWidget(loading ? m_loading : empty ? static_cast<QWidget *>(m_empty) : m_list);
}

QLabel *GroupSheetBody::title(const QString &text, QWidget *parent)
{
    const AppTheme &theme = AppTheme::current();
    QLabel *label = themedLabel(text, theme.text().titleLarge, theme.scheme().onSurface, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}
