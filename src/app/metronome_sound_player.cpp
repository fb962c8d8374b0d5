#include "app/metronome_sound_player.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <algorithm>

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
// then. A player that goes away while its sound loads hands the effect over to this list, and
// the end of the application lets those sounds finish loading first (never longer than this).
constexpr int LOADING_GRACE_MILLISECONDS = 3000;

QList<QSoundEffect*>& still_loading() {
    static QList<QSoundEffect*> effects;
    return effects;
}

void let_loading_sounds_finish() {
    const auto loading = [] {
        return std::any_of(still_loading().cbegin(), still_loading().cend(), [](auto* effect) {
            return effect->status() == QSoundEffect::Loading;
        });
    };
    if (loading()) {
        // Runs while the application object is torn down, after every window is gone.
        const QDeadlineTimer deadline(LOADING_GRACE_MILLISECONDS);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!loading() || deadline.hasExpired())
                loop.quit();
        });
        poll.start(5);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    qDeleteAll(still_loading());
    still_loading().clear();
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
    if (m_effect->status() != QSoundEffect::Loading)
        return;
    // No event loop may run here: the player usually goes with its window's widgets.
    m_effect->setParent(nullptr);
    if (still_loading().isEmpty())
        qAddPostRoutine(let_loading_sounds_finish);
    still_loading().append(m_effect);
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
