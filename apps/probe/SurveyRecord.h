#pragma once

#include "DiskSurvey.h"

#include <string>
#include <vector>

// How the probe's findings land in the store's disk inventory (raid/inventory/InventoryKeys.h).
namespace orvane::probe {

// The disks that get numbers: in the order given, at most 32, leaving out (and describing in
// leftOut) any whose device path does not fit the inventory's 254-character texts. Model
// texts are made fit: bytes that are not UTF-8 or are control characters become "?", and
// a model is cut to 254 bytes at a character boundary.
std::vector<SurveyedDisk> NumberDisks(std::vector<SurveyedDisk> disks,
                                      std::vector<std::string>& leftOut);

// Records disk N = disks[N] in one atomic change of the store: under "OV Windows" the device
// path, under Model, Size (bytes, decimal), Device, Identity (when known), MediaType, and a
// geometry of 255 heads and 63 sectors per track with the cylinders that fill the size. Creates the
// inventory key and its subkeys even when there are no disks. False (problem says why) when the
// store refuses.
bool RecordSurvey(const std::vector<SurveyedDisk>& disks, std::string& problem);

} // namespace orvane::probe
