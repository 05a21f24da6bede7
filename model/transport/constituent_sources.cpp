#include "constituent_sources.h"

ConstituentSourceReader::ConstituentSourceReader(replace_io* replace) : replace_(replace) {}
