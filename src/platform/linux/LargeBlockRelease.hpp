#pragma once

namespace vistrel {

// Makes every memory block of a megabyte or more a mapping of its own, given
// back to the system as soon as it is freed.
//
// A stage's frame buffers (8 MB for a full-HD screen, several per stage) are
// made when it starts and freed when it ends. By default the C library
// raises its threshold for such mappings to the size of each large block
// freed, so from the second stage on those buffers come from the heap, whose
// freed space stays with the process: resident memory grew by about 16 MB
// every ten latches and never came down. Frames are reused while a stage
// runs, so the fixed threshold costs nothing per frame.
//
// Call once at the start of main, before any thread starts.
void releaseLargeBlocksWhenFreed();

}  // namespace vistrel
