#include "program_entry.h"

int main(int argc, char** argv) { return veska_entry(argc, argv); }
