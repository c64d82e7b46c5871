#pragma once
// Every allocation of the bench program is counted; a benchmark reads the difference over its
// loop to show that a steady frame allocates nothing.
long allocations_so_far();
long allocations_on_this_thread();
