#pragma once

#include "home/folder_editor_dialog_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AppContext;
class FormTextField;
class MaterialButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The dialog "Новая папка": the name, the icon strip and, when the opener has
// chats, the quick search over them with their tick rows. It shows the state
// of its FolderEditorDialogView.
class FolderEditorDialogWidget : public QWidget
{
    Q_OBJECT
public:
    // `opener` shows the success message once the dialog has closed.
    FolderEditorDialogWidget(AppContext &context, FolderEditorDialog config, QWidget *opener,
        QWidget *parent = nullptr);

    FolderEditorDialogView &view() const { return *m_view; }
    FormTextField *nameField() const { return m_name; }
    QLineEdit *searchField() const { return m_search; }
    MaterialButton *createButton() const { return m_create; }

    // 420 x 480 where the window has room; the navigator gives less in a
    // small window, and the chats' box scrolls instead.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kWidth = 420;
    static constexpr int kHeight = 480;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> focusName();
    void onViewChanged();
    void rebuildRows();
    void rebuildIcons();
    void onCreated(const QString &name);

    FolderEditorDialogView *m_view;
    QPointer<QWidget> m_opener;
    FormTextField *m_name;
    QWidget *m_iconStrip = nullptr;
    QHBoxLayout *m_iconRow = nullptr;
    QString m_iconBuiltFor;
    QLabel *m_pickedHeading = nullptr;
    QLineEdit *m_search = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_rowsPage = nullptr;
    MaterialButton *m_create;
    // What the rows were last built from: the name's keys leave them be.
    QString m_rowsBuiltFor;
};

// Shows the folder editor as a modal dialog over `opener`; a tap outside
// cancels. Completes when the dialog has closed.
QCoro::Task<void> showFolderEditorDialog(QWidget *opener, AppContext &context, FolderEditorDialog config);
