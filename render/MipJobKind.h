// The worker's work for the mip kinds (-1000 integer, -1001 smooth).
#pragma once

#include "render/TileJob.h"

// Builds level sourceLevel + 1 of the block's image over the job's tile
// (offset by the batch rectangle), when that level exists.
void RunMipJob(TileJob& job);
