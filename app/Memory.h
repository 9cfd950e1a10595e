#pragma once

// The client loads and drops lists of thousands of rows all day. By default the C library
// gives the memory of a dropped list back to the system and asks for it again for the next
// one, and every 4 KiB page asked for again costs a page fault: on some machines that takes
// longer than the query itself. This keeps up to 128 MiB of freed memory in the process for
// the next list. Call it once, first thing in main(). It does nothing where the C library
// offers no such setting.
void keepFreedMemoryForReuse();
