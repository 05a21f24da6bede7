#pragma once

// The run's store of pumping wells.
//
// Not built yet: the list is always empty; filling it from the well table and the per-step
// rates come with the groundwater solver.
class well_container {
 public:
  well_container();
  ~well_container();
  well_container(const well_container&) = delete;
  well_container& operator=(const well_container&) = delete;

  bool empty() const;
};
