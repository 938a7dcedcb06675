#pragma once

// Every program of the product calls this once, right after making its QApplication: the
// application takes the product's name ("Orvane", the caption of every message box) and the
// dialogs' font, so message boxes and menus match the dialogs.
namespace orvane {

void SetUpProductApplication();

} // namespace orvane
