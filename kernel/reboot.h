#pragma once

// The hosted machine never restarts the host: a reboot ends the program
// (exit code 0) after the console line "The machine restarts.".
bool RebootSystem();
