#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>

namespace orvane {

// A horizontal progress bar that paints itself and writes its percentage (or a label of the
// caller's choice) across the middle, in colours that flip exactly at the bar's leading edge:
// by default the text is in the empty part's colour over the filled part and in the bar's
// colour over the empty part, so a glyph that the edge crosses changes colour at the edge.
//
// Its operations are those of the classic progress-bar control, with the same results. An
// invalid QColor stands for "default": the bar in Highlight, the empty part in Base, the
// text in the contrasting colour of each part.
//
// Repaints: SetPos repaints at once, and only when the filled length in pixels changes (so on
// a bar narrower than 100 pixels a percentage may stay on screen after the position moved);
// after a resize the next SetPos always repaints. Painting goes through an off-screen pixmap.
// The text uses the parent widget's font (the dialog's font).
//
// Threads: a QWidget, so every call belongs on the user-interface thread. A worker never calls
// the bar: it stores its figures, and the dialog's user-interface thread calls SetPos.
//
// In a .ui file, place a QWidget and promote it to orvane::PercentProgressBar, header
// "widgets/PercentProgressBar.h". A bordered bar (the dialog template's thin frame) needs
// SetBordered(true).
class PercentProgressBar : public QWidget {
    Q_OBJECT
public:
    // A range record as GetRange fills it.
    struct Range {
        int low = 0;
        int high = 0;
    };

    explicit PercentProgressBar(QWidget* parent = nullptr);

    // Sets the range from two unsigned 16-bit values and repaints. Returns the previous range
    // packed: previous lower in the low 16 bits, previous upper in the high 16 bits (each
    // truncated to 16 bits).
    std::uint32_t SetRange(std::uint16_t lower, std::uint16_t upper);
    // The same with full ints; the result is packed the same way.
    std::uint32_t SetRange32(int lower, int upper);
    // Fills *range (when given) with lower and upper. Returns lower when wantLower, else upper.
    int GetRange(bool wantLower, Range* range = nullptr) const;

    // Sets the position (not clamped to the range). Repaints at once when the filled length
    // in pixels changed. Returns the previous position.
    int SetPos(int position);
    // SetPos(position + delta); returns its result.
    int DeltaPos(int delta);
    // Sets the increment of StepIt; returns the previous step.
    int SetStep(int step);
    // SetPos(position + step); returns its result.
    int StepIt();
    int GetPos() const { return position; }

    // Colours, each returning the previous one; an invalid colour means the default.
    // Each repaints.
    QColor SetBarColor(const QColor& colour);
    QColor SetBkColor(const QColor& colour);
    QColor SetLabelColor(const QColor& colour);

    // Whether any text is drawn; repaints only when the flag changes.
    void ShowLabel(bool show);
    bool IsLabelShown() const { return showText; }

    // A text shown instead of the percentage when not empty; repaints when it changes.
    void SetLabelText(const QString& text);
    QString LabelText() const { return label; }

    // A one-pixel frame in WindowText around the bar (the template's bordered style); the bar
    // is painted inside it.
    void SetBordered(bool bordered);
    bool IsBordered() const { return bordered; }

    // The rectangle the bar paints into: the widget, less the frame when bordered.
    QRect ClientRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static std::uint32_t PackRange(int lower, int upper);
    void PaintBar(QPainter& painter) const;

    QColor labelColour;
    int position = 0;
    int step = 1;
    int upper = 100;
    int lower = 0;
    QString label;
    bool showText = true;
    int lastExtent = -1; // filled length at the last position change; -1: none yet
    QColor barColour;
    QColor backColour;
    bool bordered = false;
};

} // namespace orvane
