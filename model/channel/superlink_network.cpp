/*
 * Gives superlinks its defaulted constructor and destructor, defined out of line.
 */
#include "superlink_network.h"

superlinks::superlinks() = default;

superlinks::~superlinks() = default;
