/*
 * Plays the file choosers from a script: each dialog goes through next(), which records the
 * request and takes the oldest queued answer.
 */
#include "platform/file_dialogs.h"

QStringList ScriptedFileDialogs::next(Kind kind, QString title, QString detail)
{
    // Recorded before the answer is looked up, so a request that meets an empty script is still
    // listed.
    m_requests.append({ kind, std::move(title), std::move(detail) });
    return m_answers.isEmpty() ? QStringList {} : m_answers.takeFirst();
}

QCoro::Task<std::optional<QString>> ScriptedFileDialogs::openFile(QString title, QString nameFilter)
{
    const QStringList paths = next(Kind::openFile, std::move(title), std::move(nameFilter));
    if (paths.isEmpty())
        co_return std::nullopt;
    // Further paths in the answer are dropped.
    co_return paths.first();
}

QCoro::Task<QStringList> ScriptedFileDialogs::openFiles(QString title, QString nameFilter)
{
    co_return next(Kind::openFiles, std::move(title), std::move(nameFilter));
}

QCoro::Task<std::optional<QString>> ScriptedFileDialogs::saveFile(QString title, QString suggestedName)
{
    const QStringList paths = next(Kind::saveFile, std::move(title), std::move(suggestedName));
    if (paths.isEmpty())
        co_return std::nullopt;
    co_return paths.first();
}
