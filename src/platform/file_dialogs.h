#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The desktop's file choosers: pick one file or several (with a name filter
// such as "Images (*.png *.jpg)"), or a place to save with a title and a
// suggested name. Each answers once the user has chosen; a cancel is an empty
// answer. The real backend (QFileDialog) needs widgets and lives in the core's
// screens library; the context starts with the scripted one.
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;

    virtual QCoro::Task<std::optional<QString>> openFile(QString title, QString nameFilter) = 0;
    // Empty when cancelled.
    virtual QCoro::Task<QStringList> openFiles(QString title, QString nameFilter) = 0;
    virtual QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName) = 0;
};

// Answers from a script instead of asking anyone: each request takes the next
// queued answer (paths, or a cancel) and an empty script cancels. Every
// request is recorded, so tests see what was asked.
class ScriptedFileDialogs final : public FileDialogs
{
public:
    enum class Kind { openFile, openFiles, saveFile };
    struct Request
    {
        Kind kind;
        QString title;
        // The name filter of an open, the suggested name of a save.
        QString detail;
    };

    void answer(QStringList paths) { m_answers.append(std::move(paths)); }
    void answer(const QString &path) { m_answers.append(QStringList { path }); }
    void answerCancel() { m_answers.append(QStringList {}); }

    const QList<Request> &requests() const { return m_requests; }
    qsizetype pendingAnswers() const { return m_answers.size(); }

    QCoro::Task<std::optional<QString>> openFile(QString title, QString nameFilter) override;
    QCoro::Task<QStringList> openFiles(QString title, QString nameFilter) override;
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName) override;

private:
    QStringList next(Kind kind, QString title, QString detail);

    QList<QStringList> m_answers;
    QList<Request> m_requests;
};
