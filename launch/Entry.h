#pragma once
// The process entry: reads the switch, picks the mode, keeps a second saver from starting, and runs
// the mode. Returns the exit code, 0 always.
int GlowraMain(int argc, char** argv);
