#include "app/metronome_sound_player.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSoundEffect>
#include <QTimer>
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

// Qt 6.4's sample cache deadlocks at the end of the program when a sample is still being loaded
// then, so a player going away lets its sound finish loading first (never longer than this).
constexpr int LOADING_GRACE_MILLISECONDS = 3000;

void wait_while_loading(const QSoundEffect& effect) {
    if (effect.status() != QSoundEffect::Loading)
        return;
    const QDeadlineTimer deadline(LOADING_GRACE_MILLISECONDS);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (effect.status() != QSoundEffect::Loading || deadline.hasExpired())
            loop.quit();
    });
    poll.start(5);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

MetronomeSoundPlayer::MetronomeSoundPlayer(QObject* parent)
    : QObject(parent)
    , m_effect(new QSoundEffect(this)) {
    m_effect->setLoopCount(1);
    m_effect->setVolume(static_cast<float>(metronome::BEAT_VOLUME));
    set_sound(metronome::METRONOME_SOUND_NAMES.first());
}

MetronomeSoundPlayer::~MetronomeSoundPlayer() {
    wait_while_loading(*m_effect);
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
