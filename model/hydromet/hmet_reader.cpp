#include "hmet_reader.h"

hmet_io::hmet_io() : read_state(0) {}

hmet_io::~hmet_io() = default;
