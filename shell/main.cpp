// Placeholder program entry.
#include "shell/shell.h"
int main(int argc, char** argv) {
  if (argc < 2) { PrintUsage(); return 0; }
  (void)argv;
  return 1;
}
