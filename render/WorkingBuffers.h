// The working buffers of one run: allocated at Start, grown before every
// render, released at Finish (or at the end of a failed Start).
#pragma once

// Empties the image records of the working state, allocates the four render
// scratch buffers (sizes fixed at Prepare) and the working block, creates
// the memory-dot ring image and the settings thumbnail image, and marks the
// block. False (with everything released) when the working block or the
// first two scratch buffers cannot be allocated.
bool AllocateWorkingBuffers();

// The row buffer must hold (workingWidth + 4) x 240 bytes; reallocates it
// when smaller. On failure the filter's result becomes -128.
void GrowRowBuffer();

// Releases the ring image, the scratch buffers, the thumbnail image, the
// working block (with the offline image), the source image and the preview
// buffer, leaving their records empty. Safe on empty records.
void FreeWorkingBuffers();

// Sets the host's input, output and mask rectangles to (0, 0, 0, 0).
void EmptyHostRects();
