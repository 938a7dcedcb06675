// Stands in for the compiled pictures when the build has no artwork: setup then shows empty
// picture controls.
namespace orvane::setup {
void NoArtwork() {}
} // namespace orvane::setup
