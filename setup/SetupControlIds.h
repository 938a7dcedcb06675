#pragma once

// Dialog template and control ids of setup. The .ui files name each control by its role
// (pathText, progressBar, ...); these ids tie the roles to the numbers of the product's
// documentation.
namespace orvane::setup::ids {

// Splash (template 139): picture of bitmap 157 on pale yellow.
inline constexpr int kSplashDialog = 139;
inline constexpr int kSplashBitmap = 157;

// Installation path screen (template 155).
inline constexpr int kPathDialog = 155;
inline constexpr int kPathChoiceEdit = 1020; // hidden browse field: the folder last chosen
inline constexpr int kPathText = 1021;       // the installation path the user sees
inline constexpr int kNextButton = 1;
inline constexpr int kCancelButton = 2;   // hidden
inline constexpr int kBrowseButton = 100; // made at run time beside 1020
inline constexpr int kBrowseText = 3;     // string "Browse"

// Progress screen (template 102).
inline constexpr int kProgressDialog = 102;
inline constexpr int kBannerPicture = 1014; // bitmap 158
inline constexpr int kOutcomeGroup = 1000;
inline constexpr int kWaitText = 1019; // hidden
inline constexpr int kProgressBar = 1002;
inline constexpr int kProgressLabel = 1015;
inline constexpr int kPercentText = 1013;
inline constexpr int kBannerBitmap = 158;
inline constexpr int kAppIcon = 128;

} // namespace orvane::setup::ids
