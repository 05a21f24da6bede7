#include "well_container.h"

well_container::well_container() = default;

well_container::~well_container() = default;

bool well_container::empty() const { return true; }
