#pragma once

// The windowed program's start, from the working folder to the end of the event
// loop. Returns the process's exit status.
int runProgram(int argc, char* argv[]);
