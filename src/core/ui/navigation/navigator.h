#pragma once

#include "core/ui/navigation/page_transition.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QVariant>

#include <memory>

class QColor;
class QWidget;

// The screen stack of one window: pages (only the top one is shown, the ones
// beneath keep their state), and above them modal overlays (dialogs, bottom
// sheets) and floating snack bars.
//
// A page or overlay content is handed over when it is shown and deleted
// (deleteLater) when it leaves, so a page may remove itself from one of its
// own slots. A widget that has left is no longer "mounted": Navigator::of()
// answers nullptr for it.
//
// Going back is the navigator's, for every page alike: Escape, Alt+Left and
// the keyboard's Back key that no widget of the window took, and the mouse's
// back button anywhere in it, run maybePop(). Backspace is no back key: it
// belongs to the text fields.
class LifeGuard;

class Navigator : public QObject
{
    Q_OBJECT
public:
    // Lays pages and overlays over the whole of host and follows its size.
    explicit Navigator(QWidget *host);
    ~Navigator() override;

    // The navigator that shows widget (as a page, inside one, or in an
    // overlay); nullptr when widget is not, or no longer, shown by one.
    static Navigator *of(const QWidget *widget);
    // The screen of this guard still lives and a navigator shows it: it may
    // show messages and navigate. Removed pages count as gone at once, though
    // their deletion is deferred.
    static bool mounted(const LifeGuard &guard, const QWidget *screen);

    QWidget *host() const;
    QList<QWidget *> pages() const;
    QWidget *top() const;
    bool canPop() const;

    void push(QWidget *page, PageTransition transition = PageTransition::platform());
    // Completes with the value the page is popped with; empty when it is
    // removed any other way.
    QCoro::Task<QVariant> pushForResult(
        QWidget *page, PageTransition transition = PageTransition::platform());
    // Closes the topmost overlay, else removes the top page unless it is the
    // last one. False when there was nothing to close.
    bool pop(const QVariant &result = {});
    // Pushes page and removes every page beneath it: the whole stack is replaced.
    void pushAndRemoveAll(QWidget *page, PageTransition transition = PageTransition::platform());
    // Replaces the top page.
    void pushReplacement(QWidget *page, PageTransition transition = PageTransition::platform());
    // Replaces oldPage, wherever it is in the stack, by newPage; pages above
    // it stay. False (and newPage is deleted) when oldPage is not in the stack.
    bool replace(QWidget *oldPage, QWidget *newPage, PageTransition transition = PageTransition::platform());
    bool removePage(QWidget *page);
    // One step back, as the back keys and the mouse's back button take it:
    // closes this window's open popup menu, else the topmost overlay when it
    // may be dismissed (a modal one that may not keeps the pages beneath),
    // else lets the top page's BackScopes take the step, else removes the top
    // page unless it is the last one. False when nothing was there to close.
    bool maybePop();
    // Whether widget lies on a page with another page beneath it, so that
    // going back from it shows that page.
    bool hasPageBeneath(const QWidget *widget) const;

    // Modal overlays. Each completes with the value it is closed with (pop or
    // closeOverlay); a tap on the scrim or Escape closes a dismissible one
    // with an empty value.
    QCoro::Task<QVariant> showDialog(QWidget *content, bool barrierDismissible = true);
    QCoro::Task<QVariant> showBottomSheet(QWidget *content, bool dismissible = true);
    // A bottom sheet for a screen of its own: it opens at four fifths of the
    // window's height and its handle drags it between half and nineteen
    // twentieths; the content fills it and scrolls what does not fit.
    QCoro::Task<QVariant> showFullHeightSheet(QWidget *content, bool dismissible = true);
    bool closeOverlay(QWidget *content, const QVariant &result = {});
    QList<QWidget *> overlays() const;

    // Floating message at the bottom, 4 s each, one after another.
    void showSnackBar(const QString &text, const QColor &background, const QColor &foreground);
    // The snack bar on screen, or nullptr.
    QWidget *currentSnackBar() const;

    static constexpr int kSnackBarDurationMs = 4000;

signals:
    void pagesChanged();
    void overlaysChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class OverlayKind { dialog, bottomSheet, fullHeightSheet };
    QCoro::Task<QVariant> showOverlay(QWidget *content, OverlayKind kind, bool dismissible);
    void showPage(QWidget *page, QWidget *previousTop, PageTransition transition);
    // Puts the page on top of the stack and shows it.
    void addPage(QWidget *page, PageTransition transition);
    void detachPage(int index, const QVariant &result);
    void showNextSnackBar();
    void layoutChildren();
    // The top-level page that holds widget, or nullptr.
    QWidget *pageOf(const QWidget *widget) const;

    struct Private;
    std::unique_ptr<Private> d;
};
