/*
 * Builds the text a test can compare with a printed presence list. The fixed label array sets both
 * the order and the number of lines, and the caller's set only decides which flag each line ends
 * with. An empty set therefore still gives the full list, with N on every line.
 */
#pragma once

// The expected presence list of the mapping-table checks, for tests of its printout.

#include <set>
#include <string>

namespace presence_list {

// The 35 labels in the order the checks print them.
inline const char* const kLabels[] = {"Roughness",
                                      "Rough_exp",
                                      "Ovr_flow_block",
                                      "Interception",
                                      "Retention",
                                      "G&A Infiltration",
                                      "G&A Soil Moisture",
                                      "Multi layer G&A Infiltration",
                                      "Richards Havercamp",
                                      "Richards Brooks",
                                      "Evapotranspiration",
                                      "Snow Canopy Interception",
                                      "Sediments",
                                      "Sediment Erosion Properties",
                                      "Contaminants",
                                      "Wetlands",
                                      "Overland Boundary",
                                      "Groundwater Wells",
                                      "Groundwater",
                                      "Groundwater Boundary",
                                      "Area Reduction",
                                      "DLV Nitrogen",
                                      "DLV Phosphorus",
                                      "DLV Other",
                                      "DLV Carbon",
                                      "DLV Dispersion",
                                      "DLV Soil Carbon",
                                      "DLV Soil Nitrogen",
                                      "DLV Soil Phosphorus",
                                      "DLV Groundwater Nitrogen",
                                      "DLV Groundwater Phosphorus",
                                      "DLV Groundwater Other",
                                      "DLV Soil Km",
                                      "DLV Soil Koc",
                                      "BMP Point Models"};

// One line per label: two blanks, the label, dots to column 35, then Y for the present ones.
inline std::string lines(const std::set<std::string>& present) {
  std::string text;
  // Walks the array, not the set, because the set iterates in sorted order. A name in the set that
  // matches no label exactly, case included, adds nothing to the text.
  for (const std::string label : kLabels) {
    // The dots fill the label up to 35 characters, so the flags line up: "Wetlands" has 8 letters
    // and gets 27 dots. A label must not exceed 35 characters, since the unsigned subtraction
    // would wrap to a huge count and the string constructor would throw.
    text += "  " + label + std::string(35 - label.size(), '.') +
            (present.count(label) != 0 ? "Y\n" : "N\n");
  }
  return text;
}

}  // namespace presence_list
