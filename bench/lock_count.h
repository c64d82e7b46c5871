#pragma once
// Every mutex, read-write lock and condition wait of the bench program is counted per thread, so
// a benchmark can show that its thread took none.
long locks_on_this_thread();
