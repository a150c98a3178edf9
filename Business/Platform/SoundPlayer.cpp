#include "Business/Platform/SoundPlayer.h"

#include <QDebug>
#include <QFileInfo>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

namespace {
// A sound never plays longer than this; the effect is released then at the latest, also
// when no sound server ever answers.
constexpr int maxLifetimeMs = 60000;
// Sounds at once: a burst of messages is heard, not piled up into a din.
constexpr int maxPlaying = 3;
int playing = 0;
} // namespace

void SoundPlayer::play(const char* path)
{
    const QString file = QString::fromLocal8Bit(path);
    if (!QFileInfo(file).isFile()) {
        qDebug() << "sound file not found" << file;
        return;
    }
    if (playing >= maxPlaying) {
        qDebug() << "sound not played:" << playing << "are playing";
        return;
    }
    // The effect loads and plays on its own and deletes itself when done, so the caller
    // never waits.
    auto* effect = new QSoundEffect;
    ++playing;
    QObject::connect(effect, &QObject::destroyed, [] { --playing; });
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Error) {
            qDebug() << "sound cannot be played" << effect->source();
            effect->deleteLater();
        }
    });
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying())
            effect->deleteLater();
    });
    QTimer::singleShot(maxLifetimeMs, effect, &QObject::deleteLater);
    effect->setSource(QUrl::fromLocalFile(file));
    effect->play();
}
