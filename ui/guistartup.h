#pragma once

// Runs the whole start-up sequence, with the main window unless the command
// line asks for a run, a check, help or the version, and the event loop;
// returns the exit code.
int runTarvoq(int argc, char** argv);
