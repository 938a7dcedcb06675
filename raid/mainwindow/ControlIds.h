#pragma once

// Control ids of the raid program's dialogs. The dialogs' .ui files name each control by its
// role (memberList, startButton, ...); these ids tie the roles to the numbers the product's
// documentation and support staff use.
namespace orvane::ids {

// Main dialog (template 102).
inline constexpr int kMainDialog = 102;
inline constexpr int kDiskSelectionGroup = 1003;
inline constexpr int kMemberList = 1006;
inline constexpr int kDiskChooser = 1007;
inline constexpr int kDiskCountList = 1008;
inline constexpr int kRaidTypeList = 1009;
inline constexpr int kBlockSizeList = 1010;
inline constexpr int kRaidLevelList = 1011;
inline constexpr int kParametersGroup = 1012;
inline constexpr int kStartButton = 1013;
inline constexpr int kPanePicture = 1015;
inline constexpr int kClearListButton = 1016;
inline constexpr int kRaidLevelText = 1017;
inline constexpr int kExitButton = 2;

// About box (template 100) and its command in the window menu.
inline constexpr int kAboutBox = 100;
inline constexpr int kAboutCommand = 16;

// Resources.
inline constexpr int kAppIcon = 128;
inline constexpr int kStartIcon = 143;
inline constexpr int kExitIcon = 144;
inline constexpr int kBannerBitmap = 145;

} // namespace orvane::ids
