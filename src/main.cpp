/*
 * Entry point that only prints a notice and exits with success.
 */
#include <cstdio>

int main() {
  std::puts("vexra: not built yet");
  return 0;
}
