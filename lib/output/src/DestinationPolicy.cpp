/*
 * Maps each writer problem kind to a fixed heading, and joins that heading, the problem's path and
 * its reason into one message with a separator the caller chooses.
 */
#include "orvane/output/DestinationPolicy.h"

namespace orvane {

const char* WriterProblem::Title() const {
    switch (kind) {
    case Kind::CreateFailed:
        return "Error creating arrangement file";
    case Kind::WriteFailed:
        return "Error writing arrangement file";
    case Kind::Refused:
        return "Refused to write the arrangement file";
    case Kind::NoRoom:
        return "Not enough room for the arrangement file";
    case Kind::Unchecked:
        return "Note about the arrangement file";
    }
    // Reached only for a kind value outside the listed cases.
    return "";
}

std::string WriterProblem::Text(const char* separator) const {
    return std::string(Title()) + separator + path + separator + reason;
}

} // namespace orvane
