/*
 * Plays an AviClip by feeding its frames through an AviFrameDecoder into a single picture, which
 * paintEvent copies to the widget. Open and Close set and drop the clip and the decoder together,
 * and frame records which frame the picture holds. QBasicTimer ticks call Advance, which loops the
 * clip. The timer runs only while playing is set and the widget is visible: hiding stops the timer
 * but keeps playing set, so showing the widget resumes playback.
 */
#include "AviPlayer.h"

#include <QPainter>
#include <QTimerEvent>

namespace orvane {

AviPlayer::AviPlayer(QWidget* parent) : QWidget(parent) {}

AviPlayer::~AviPlayer() = default;

bool AviPlayer::Open(const QString& path) {
    // Clearing first means a failed load leaves the player empty, with no stale clip.
    Close();
    std::optional<AviClip> loaded = AviClip::Load(path);
    if (!loaded) {
        return false;
    }
    clip = std::move(loaded);
    decoder = std::make_unique<AviFrameDecoder>(clip->Format());
    // frame is -1 after Close, so this resets the picture and decodes frame 0.
    ShowFrame(0);
    resize(clip->Format().size);
    updateGeometry();
    Play();
    return true;
}

void AviPlayer::Close() {
    Stop();
    clip.reset();
    decoder.reset();
    frame = -1;
    update();
}

void AviPlayer::Play() {
    if (!clip) {
        return;
    }
    playing = true;
    StartTimer();
}

void AviPlayer::Stop() {
    playing = false;
    timer.stop();
}

void AviPlayer::StartTimer() {
    // While the widget is hidden nothing starts; showEvent calls this again later. The clip keeps
    // its interval within 10 ms .. 10 s, so the millisecond count is positive and fits an int.
    if (playing && isVisible()) {
        const auto interval =
            std::chrono::duration_cast<std::chrono::milliseconds>(clip->FrameInterval());
        timer.start(static_cast<int>(interval.count()), Qt::PreciseTimer, this);
    }
}

void AviPlayer::ShowFrame(int index) {
    // Asking for the frame already shown does nothing, not even a repaint.
    if (!clip || index < 0 || index >= clip->FrameCount() || index == frame) {
        return;
    }
    // Frames build on their predecessors, so going back starts again from the first.
    if (index < frame || frame < 0) {
        decoder->Reset();
        frame = -1;
    }
    while (frame < index) {
        ++frame;
        // Decode's result is ignored: a malformed frame still counts as shown, and whatever it
        // drew stays.
        decoder->Decode(clip->FrameData(frame));
    }
    update();
}

void AviPlayer::Advance() {
    // After the last frame this wraps to 0, which makes ShowFrame start again from a cleared
    // picture. A one-frame clip never redraws.
    const int next = frame + 1 < clip->FrameCount() ? frame + 1 : 0;
    ShowFrame(next);
}

QImage AviPlayer::CurrentImage() const {
    return decoder ? decoder->Picture() : QImage();
}

QSize AviPlayer::sizeHint() const {
    return clip ? clip->Format().size : QSize(0, 0);
}

void AviPlayer::paintEvent(QPaintEvent*) {
    if (!decoder) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), decoder->Picture());
}

void AviPlayer::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer.timerId() && clip) {
        Advance();
        return;
    }
    QWidget::timerEvent(event);
}

void AviPlayer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    StartTimer();
}

void AviPlayer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // playing is left unchanged, so showEvent can restart the timer.
    timer.stop();
}

} // namespace orvane
