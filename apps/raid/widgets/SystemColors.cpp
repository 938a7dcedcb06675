/*
 * Maps each SystemColor to a QPalette role and reads that role from the Active group of the
 * palette it is given, so the colours follow whatever palette the calling widget holds.
 */
#include "SystemColors.h"

namespace orvane {

namespace {

QPalette::ColorRole RoleOf(SystemColor colour) {
    switch (colour) {
    case SystemColor::ButtonFace:
        return QPalette::Button;
    case SystemColor::DialogFace:
        return QPalette::Window;
    case SystemColor::ButtonText:
        return QPalette::ButtonText;
    case SystemColor::ButtonShadow:
        return QPalette::Dark;
    case SystemColor::ButtonHighlight:
        return QPalette::Light;
    case SystemColor::Highlight:
        return QPalette::Highlight;
    case SystemColor::WindowBack:
        return QPalette::Base;
    case SystemColor::WindowText:
        return QPalette::WindowText;
    }
    // Reached only for a value outside the enumerators, such as one cast from an int; it falls
    // back to the dialog background.
    return QPalette::Window;
}

} // namespace

QColor SystemColorOf(SystemColor colour, const QPalette& palette) {
    return palette.color(QPalette::Active, RoleOf(colour));
}

} // namespace orvane
