#pragma once

#include "core/metronome.h"

#include <QObject>
#include <QString>

class QSoundEffect;

namespace taktstube {

// Sounds every click, accented or not, on one preloaded sound effect, so that no file is read
// on a beat.
class MetronomeSoundPlayer : public QObject, public SoundPlayer {
    Q_OBJECT

public:
    explicit MetronomeSoundPlayer(QObject* parent = nullptr);
    ~MetronomeSoundPlayer() override;

    void set_sound(const QString& name) override;
    void play(bool accented = false) override;

    QString current_sound() const { return m_current_sound; }

private:
    QSoundEffect* m_effect;
    QString m_current_sound;
};

} // namespace taktstube
