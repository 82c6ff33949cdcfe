// A process whose memory may be corrupt must not go on: it could later save over a user's file.
#pragma once

// Ends the process at once, with the fault's code as exit code, on an access violation, an
// illegal instruction, a stack overflow or heap corruption in the program's own code or the C
// runtime, wherever it happens: also in a window procedure or callback, where the system would
// swallow it and let the program run on.
void EndProcessOnFatalFaults();
