#pragma once

#include "AviClip.h"
#include "AviFrameDecoder.h"

#include <QBasicTimer>
#include <QWidget>
#include <memory>
#include <optional>

namespace orvane {

// A small animation player for silent AVI clips (uncompressed 8-bit and 24-bit, RLE8), in the
// manner of the classic animation control with auto-play: Open loads a clip, fits the widget
// to the clip's frame size, shows the first frame and plays the clip in an endless loop at its
// own frame rate; Stop holds the current frame; Play goes on from it.
//
// A clip that is missing, unreadable or not playable shows nothing and reports nothing beyond
// Open's result. A truncated file plays the frames that are complete. The frame is drawn at
// the widget's top-left corner, unscaled; without a clip the widget draws nothing, so its
// parent shows through. Frames advance only while the widget is visible.
//
// In a .ui file, promote a QWidget (or QLabel) to orvane::AviPlayer, header
// "widgets/AviPlayer.h".
class AviPlayer : public QWidget {
    Q_OBJECT
public:
    explicit AviPlayer(QWidget* parent = nullptr);
    ~AviPlayer() override;

    // Drops any clip held, then loads the clip at path. True when it holds a playable clip,
    // which then plays. False leaves the player empty.
    bool Open(const QString& path);
    // Drops the clip; the widget shows nothing.
    void Close();

    // Plays from the current frame in an endless loop. Nothing without a clip.
    void Play();
    // Stops at the current frame, which stays on screen.
    void Stop();
    // Shows frame `index` (0 <= index < FrameCount()); playback, if running, goes on from it.
    void ShowFrame(int index);

    bool IsOpen() const { return clip.has_value(); }
    bool IsPlaying() const { return playing; }
    int FrameCount() const { return clip ? clip->FrameCount() : 0; }
    int CurrentFrame() const { return frame; }
    QSize FrameSize() const { return clip ? clip->Format().size : QSize(); }
    // The picture shown now; null without a clip.
    QImage CurrentImage() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void StartTimer();
    void Advance();

    std::optional<AviClip> clip;
    std::unique_ptr<AviFrameDecoder> decoder;
    QBasicTimer timer;
    int frame = -1; // index of the frame on the picture; -1 before the first
    bool playing = false;
};

} // namespace orvane
