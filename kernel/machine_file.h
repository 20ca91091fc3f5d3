#pragma once
#include <functional>
#include <string>
#include <vector>

// Internal to kernel/: the hosted machine as the areas read it: `key = value`
// lines of the file named by VORN_MACHINE, read once on first use; without
// one, the built-in default (drive C: is the directory where the program
// started). UseMachineFile (kernel/machine.h) reads another one.

// The value of `key`, or `fallback` when the machine file does not set it.
std::string MachineValue(const std::string& key, const std::string& fallback = "");
bool HasMachineValue(const std::string& key);

// A value that names a host file or folder: relative paths are taken from
// the machine file's folder. Empty when the key is not set.
std::string MachinePath(const std::string& key);

// Every key that starts with `prefix`, in file order, as (key, value) pairs.
std::vector<std::pair<std::string, std::string>> MachineValues(const std::string& prefix);

// The host directory the program started in.
const std::string& StartDirectory();

// Registers a callback run by UseMachineFile, so that an area can drop its
// cached state (drives, clock, environment).
void OnMachineChange(std::function<void()> reset);
