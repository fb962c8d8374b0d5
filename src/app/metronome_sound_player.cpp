#include "app/metronome_sound_player.h"

#include <QSoundEffect>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace taktstube {

namespace {

QUrl sound_url(const QString& path) {
    // Embedded files are reached through the qrc scheme, others as local files.
    if (path.startsWith(u':'))
        return QUrl(u"qrc"_s + path);
    return QUrl::fromLocalFile(path);
}

} // namespace

MetronomeSoundPlayer::MetronomeSoundPlayer(QObject* parent)
    : QObject(parent)
    , m_effect(new QSoundEffect(this)) {
    m_effect->setLoopCount(1);
    m_effect->setVolume(static_cast<float>(metronome::BEAT_VOLUME));
    set_sound(metronome::METRONOME_SOUND_NAMES.first());
}

void MetronomeSoundPlayer::set_sound(const QString& name) {
    // Resolved first: an unknown name fails before anything changes.
    const QString path = metronome::sound_path(name);
    m_current_sound = name;
    m_effect->setSource(sound_url(path));
}

void MetronomeSoundPlayer::play(bool accented) {
    m_effect->setVolume(
        static_cast<float>(accented ? metronome::ACCENT_VOLUME : metronome::BEAT_VOLUME));
    // Stopping first restarts the sample and cuts off a click still sounding.
    m_effect->stop();
    m_effect->play();
}

} // namespace taktstube
