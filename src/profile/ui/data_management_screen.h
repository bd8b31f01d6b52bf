#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

class AppContext;
class DataManagementScreenView;

// The page "data_management": the room the message database takes and the
// encrypted backup and restore of the local history. Its state and
// operations are in DataManagementScreenView.
class DataManagementScreen : public QWidget
{
    Q_OBJECT
public:
    explicit DataManagementScreen(AppContext &context, QWidget *parent = nullptr);

    DataManagementScreenView *view() const { return m_view; }
    void build();
    // The import's step and percent under the ring, without a rebuild.
    void showProgress();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppContext &m_context;
    DataManagementScreenView *m_view;
    QWidget *m_body = nullptr;
    QPointer<QLabel> m_progress;
};
