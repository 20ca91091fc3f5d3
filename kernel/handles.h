#pragma once

// Test hook: the number of kernel handles in use, for leak checks.
int CountHandles();
