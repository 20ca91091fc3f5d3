#pragma once

// The process-wide command registry: one factory per built-in command name,
// made once before the first session and kept until the process ends.
void CreateRegistry();
