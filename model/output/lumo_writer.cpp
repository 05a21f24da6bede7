#include "lumo_writer.h"

lumo_write_data::lumo_write_data(input_layer* replace) : file(replace) {}

lumo_write_data::~lumo_write_data() = default;
