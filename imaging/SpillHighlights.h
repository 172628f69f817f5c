// Moves the excess of colour channels above 1.0 into the other channels, so
// that a bright red highlight turns towards white instead of saturating.
#pragma once

// colour: R, G, B, A. The channels above 1.0 keep their values; callers cap
// them afterwards. Not used for float targets.
void SpillHighlights(float colour[4]);
