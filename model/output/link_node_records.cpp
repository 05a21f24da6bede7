/*
 * Points a link_node_network at the model state's channel arrays, which must outlive it.
 */
#include "link_node_records.h"

#include "model_state.h"

link_node_network link_node_network_of(const main_var_struct& s) {
  link_node_network r;
  r.links = s.links;
  r.node_limit = s.nx;
  r.written_count = s.nx1;
  r.link_types = s.ltype;
  r.lake_number = s.lake2link;
  return r;
}
