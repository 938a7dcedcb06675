#pragma once

// Template and control ids of the arrangement engine's dialogs. The .ui files name each
// control by its role; these ids tie the roles to the numbers of the product's documentation.
namespace orvane::ids {

// "Not enough space" (template 150): yesButton is the OK command, cancelButton the cancel one.
inline constexpr int kLowSpaceDialog = 150;
inline constexpr int kOkCommand = 1;
inline constexpr int kCancelCommand = 2;

} // namespace orvane::ids
