#pragma once
// Hands memory the process freed back to the system. The allocator keeps freed pages for reuse
// and would otherwise hold the peak of a large load resident for the rest of the run.
namespace platform {

void ReturnFreedMemory();

// Blocks of a mebibyte and more are mapped apart and go back whole when freed. The allocator
// otherwise serves such blocks from the heap once one was freed, and a store that replaces large
// buffers one by one then stands on the holes they leave.
void MapLargeBlocksApart();

}  // namespace platform
