#pragma once

#include <QWidget>

// "Soundboard (Звуковая реакция)": the grid of sound effects. The effects
// come with the soundboard service; until then the grid is empty.
class SoundboardSheet : public QWidget
{
    Q_OBJECT
public:
    explicit SoundboardSheet(QWidget *parent = nullptr);

    static constexpr int kColumns = 4;
};
