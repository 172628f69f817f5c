// Where the segment P0-P1 crosses the line through S and E.
#pragma once

// The parameter along P0-P1 (0 at P0, 1 at P1) of the crossing with the
// line S-E; 0.5 when the two are (nearly) parallel.
float CrossingParameter(const float p0[2], const float p1[2], const float s[2], const float e[2]);
