#pragma once
#include <cstdint>

// Signals: manual-reset flags. A set signal stays set until it is reset, and
// while it is set every wait it belongs to reports it.

bool CreateSignal(uint16_t& signal);
bool DeleteSignal(uint16_t signal);
bool AddSignalToWait(uint16_t wait, uint16_t signal, uintptr_t id);
bool SetSignal(uint16_t signal);
bool ResetSignal(uint16_t signal);
bool IsSignalSet(uint16_t signal, bool& set);
