#pragma once

#include <QColor>
#include <QPalette>

namespace orvane {

// The system colours the owner-drawn controls are specified in, and the palette role each one
// is read from:
//
//   ButtonFace       Button      face of push buttons
//   DialogFace       Window      dialog background (the same system colour as ButtonFace,
//                                but Qt paints dialogs and group-box surroundings in Window)
//   ButtonText       ButtonText  push-button captions
//   ButtonShadow     Dark        the shaded edge of 3-D frames, frame lines
//   ButtonHighlight  Light       the lit edge of 3-D frames, the lit half of embossed text
//   Highlight        Highlight   filled part of a progress bar
//   WindowBack       Base        background of data areas, empty part of a progress bar
//   WindowText       WindowText  ordinary text
//
// Colours come from the Active group: system colours do not change with window activation
// or a control's enabled state (disabled looks are drawn from ButtonShadow and
// ButtonHighlight explicitly).
enum class SystemColor {
    ButtonFace,
    DialogFace,
    ButtonText,
    ButtonShadow,
    ButtonHighlight,
    Highlight,
    WindowBack,
    WindowText,
};

QColor SystemColorOf(SystemColor colour, const QPalette& palette);

} // namespace orvane
