#pragma once

#include <QWidget>

// Asks whether a history import empties the box first or merges. Closes with
// kClear, kMerge, or nothing ("Отмена", or a tap beside it).
class ImportModeDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr char kClear[] = "clear";
    static constexpr char kMerge[] = "merge";

    explicit ImportModeDialog(qsizetype messageCount, QWidget *parent = nullptr);

private:
    void close(const QVariant &result);
};
