#pragma once

// The process-wide command registry: one factory per built-in command name,
// created by the first session and deleted by the last.
void CreateRegistry();
void DeleteRegistry();
