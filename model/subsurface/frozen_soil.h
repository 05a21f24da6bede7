// The frozen-soil reduction of a hydraulic conductivity.
#pragma once

// K reduced by the liquid-water fraction f of the soil (1 unfrozen, 0 frozen):
// K^f * 1e-6^(1 - f), never above K. K in the caller's units.
double K_frozen_soil(double K, double f);
